#include "device/authorise.h"

#include "device/session.h"
#include "platform/errors.h"

namespace v5 {

void CheckSelectedFiles(Session&, bool, bool, bool) { throw CommandError("CheckSelectedFiles: not built yet"); }
void AuthoriseUpload(Session&, std::uint8_t) { throw CommandError("AuthoriseUpload: not built yet"); }
bool DeviceLogin(Session&) { throw CommandError("DeviceLogin: not built yet"); }
void ClearArpEntry(Session&) { throw CommandError("ClearArpEntry: not built yet"); }

}  // namespace v5
