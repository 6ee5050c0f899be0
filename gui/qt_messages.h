// Qt's messages on standard error: what tells the user nothing is wrong stays off the terminal.
#pragma once

#include <QString>

namespace v5::qt {

// A message of Qt's that names no fault: Qt falls back to a runtime folder of its own when
// XDG_RUNTIME_DIR is not set (a root shell, a container), which changes nothing for the window.
bool IsHarmlessQtMessage(const QString& message);

// Keeps harmless messages off standard error; every other message goes on as before.
void InstallQuietMessageHandler();

}  // namespace v5::qt
