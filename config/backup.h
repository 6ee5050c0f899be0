#pragma once

namespace v5 {
struct Session;

// Reads the device's configuration memory into the backup file beside the chosen configuration file.
void BackupConfiguration(Session& s);
}  // namespace v5
