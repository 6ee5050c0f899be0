// The window program: the main window, then the login dialog, then the event loop.
#include <QApplication>

#include "gui/login_dialog.h"
#include "gui/main_window.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  v5::ReportFileSizeLimitAsWriteError();
  QApplication app(argc, argv);
  v5::qt::MainWindow window;
  v5::qt::LoginDialog login(window.form().session().op, window.form().languages(), &window,
                            &window.services());
  window.services().SetLoginDialog(&login);
  window.show();
  // Errors of the operator's commands are shown by TForm1's handlers; the loop keeps running.
  return app.exec();
}
