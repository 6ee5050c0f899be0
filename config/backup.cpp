#include "config/backup.h"

#include "device/session.h"
#include "platform/errors.h"

namespace v5 {

void BackupConfiguration(Session&) { throw CommandError("BackupConfiguration: not built yet"); }

}  // namespace v5
