#include "firmware/upload.h"

#include "device/session.h"
#include "platform/errors.h"

namespace v5 {

void SendFirmware(Session&) { throw CommandError("SendFirmware: not built yet"); }

}  // namespace v5
