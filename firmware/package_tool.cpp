#include "firmware/package_tool.h"

#include "device/session.h"
#include "platform/errors.h"

namespace v5 {

void MakeFirmwarePackage(Session&) { throw CommandError("MakeFirmwarePackage: not built yet"); }
void VerifyFirmwarePackage(Session&, const std::string&, const std::string&) {
  throw CommandError("VerifyFirmwarePackage: not built yet");
}

}  // namespace v5
