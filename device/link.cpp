#include "device/link.h"

#include "device/session.h"
#include "platform/errors.h"

namespace v5 {

void DeviceLink::DeviceTransaction(bool /*closeAfter*/) { throw CommandError("DeviceTransaction: not built yet"); }

}  // namespace v5
