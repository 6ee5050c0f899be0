#include "config/image.h"

#include "device/session.h"

namespace v5 {

void CheckConfigFileSelection(Session&) {}

}  // namespace v5
