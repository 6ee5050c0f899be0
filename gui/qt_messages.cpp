/*
 * Filters Qt's message output: Quiet drops warnings that IsHarmlessQtMessage recognises and
 * forwards every other message to the handler that InstallQuietMessageHandler replaced.
 */
#include "gui/qt_messages.h"

#include <QtGlobal>

namespace v5::qt {
namespace {

// The handler in place before InstallQuietMessageHandler, kept so that other messages still reach
// it.
QtMessageHandler previous = nullptr;

void Quiet(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && IsHarmlessQtMessage(message)) return;
  if (previous) previous(type, context, message);
}

}  // namespace

bool IsHarmlessQtMessage(const QString& message) {
  return message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

void InstallQuietMessageHandler() {
  previous = qInstallMessageHandler(Quiet);
}

}  // namespace v5::qt
