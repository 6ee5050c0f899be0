/*
 * Implements the Services interface on Qt. Message boxes and file dialogs are modal, but a test
 * sink, when set, answers in their place so tests never block. Pauses run a nested event loop, so
 * windows keep painting while a command waits. CommandStarted and CommandEnded bracket each
 * command with the input filter and the optional hooks. The class also tracks one busy cursor,
 * resolves the executable folder from three sources and formats day counts as date and time.
 */
#include "gui/qt_services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QTime>
#include <QTimer>
#include <stdexcept>
#include <thread>
#include <utility>

#include "app/program_folder.h"
#include "gui/login_dialog.h"
#include "gui/qt_controls.h"
#include "platform/datetime.h"

namespace v5::qt {

void QtServices::ShowMessage(const std::string& text) {
  // A set sink takes the text instead of the box, so exec never runs.
  if (messageSink) {
    messageSink(text);
    return;
  }
  // Parented to the active window, if there is one, so the box opens over it.
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(QCoreApplication::applicationName());
  box.setText(ToQ(text));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

void QtServices::ShowLoginDialog() {
  // SetLoginDialog must have supplied a dialog before this is called.
  if (!login_) throw std::logic_error("The login dialog does not exist.");
  login_->exec();
}

std::optional<std::string> QtServices::OpenFileDialog(const std::string& title, const std::string& filter,
                                                      const std::string& defaultExt) {
  if (openSink) return openSink(title, filter, defaultExt);
  QFileDialog dialog(QApplication::activeWindow(), ToQ(title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Like the desktop's open dialog, a typed name that does not exist yet is handed on; the
  // operation reports it. A name without extension gets the default one.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QtFileFilter(filter));
  dialog.setDefaultSuffix(ToQ(defaultExt));
  // Both a cancelled dialog and an accepted one with no selection give nullopt.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FromQ(dialog.selectedFiles().first());
}

std::optional<std::string> QtServices::SaveFileDialog(const std::string& title, const std::string& filter,
                                                      const std::string& defaultExt,
                                                      const std::string& defaultName) {
  if (saveSink) return saveSink(title, filter, defaultExt, defaultName);
  QFileDialog dialog(QApplication::activeWindow(), ToQ(title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QtFileFilter(filter));
  dialog.setDefaultSuffix(ToQ(defaultExt));
  // Preselects the suggested name in the dialog's name field.
  dialog.selectFile(ToQ(defaultName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FromQ(dialog.selectedFiles().first());
}

void QtServices::ProcessMessages() {
  QApplication::processEvents();
}

void QtServices::Pause(int milliseconds) {
  // A zero or negative wait returns at once, without entering a loop.
  if (milliseconds <= 0) return;
  // The window paints and answers the desktop throughout; the command's input filter keeps the
  // operator's input out.
  QEventLoop loop;
  // The timer quits exactly this nested loop, so exec returns after about `milliseconds` and other
  // events are handled in the meantime.
  QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

void QtServices::CommandStarted() {
  // The filter is started before the hook runs and stopped before afterCommand, so that
  // afterCommand sees no filter.
  input_.Start();
  if (beforeCommand) beforeCommand();
}

void QtServices::CommandEnded() {
  input_.Stop();
  if (afterCommand) afterCommand();
}

void QtServices::KeepAlive() {
  QApplication::processEvents();
}

void QtServices::SetBusyCursor(bool busy) {
  // Override cursors stack; keep exactly one while busy.
  if (busy == busy_) return;
  // The guard above keeps the cursor pushes balanced: two calls with true push one override, and
  // one call with false restores the cursor.
  busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

namespace {
std::string& ExecutableFolderOverride() {
  static std::string folder;
  return folder;
}
}  // namespace

std::string QtServices::OverrideExecutableFolder(std::string folder) {
  return std::exchange(ExecutableFolderOverride(), std::move(folder));
}

std::string QtServices::ExecutableFolder() {
  // The per-instance folder comes first and gets a trailing slash if it lacks one ("/tmp/x"
  // becomes "/tmp/x/").
  if (!folder_.empty()) return folder_.back() == '/' ? folder_ : folder_ + "/";
  // The static override comes next and is returned as stored.
  if (!ExecutableFolderOverride().empty()) return ExecutableFolderOverride();
  return CurrentProgramFolder(true);
}

double QtServices::Now() {
  return NowDayCount();
}

// The same short date as the command-line program shows.
std::string QtServices::FormatShortDate(double dayCount) {
  // A day count that cannot be formatted shows as "?".
  return v5::FormatShortDate(dayCount).value_or("?");
}

// Walks the format and toggles `quoted` at each apostrophe; only an unquoted 't' (the time-zone
// field) is dropped, while the apostrophes themselves are kept. For example, "HH:mm:ss t" becomes
// "HH:mm:ss ", and simplified() trims it to "HH:mm:ss".
std::string LongTimeFormat() {
  const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (QChar ch : format) {
    if (ch == u'\'') quoted = !quoted;
    if (!quoted && ch == u't') continue;
    out += ch;
  }
  return FromQ(out.simplified());
}

std::string QtServices::FormatLongTime(double dayCount) {
  const auto t = CivilFromDayCount(dayCount);
  // A day count with no civil time gives "?".
  if (!t) return "?";
  const QTime time(t->hour, t->minute, t->second, t->millisecond);
  return FromQ(QLocale::system().toString(time, ToQ(LongTimeFormat())));
}

}  // namespace v5::qt
