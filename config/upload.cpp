#include "config/upload.h"

#include "device/session.h"
#include "platform/errors.h"

namespace v5 {

void SendConfiguration(Session&, bool) { throw CommandError("SendConfiguration: not built yet"); }
void WriteImageRange(Session&, int, int, std::uint8_t, bool) { throw CommandError("WriteImageRange: not built yet"); }

}  // namespace v5
