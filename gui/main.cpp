// The window program: the main window, then the login dialog, then the event loop.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/login_dialog.h"
#include "gui/main_window.h"
#include "gui/qt_messages.h"
#include "gui/qt_translations.h"
#include "platform/files.h"
#include "vandu5_version.h"

namespace {

constexpr const char* kHelp =
    "Usage: vandu5\n"
    "The Vandu5 service tool's window: brings a Vandu5 device up to date over the local network\n"
    "(firmware by TFTP, configuration over the device's command protocol, with a backup first if\n"
    "asked, and the web pages' image, MPFS, by an HTTP upload). Type the device's address, choose\n"
    "the files and press Pošli; every step shows in the log. The settings file Vandu5_FW.ini and\n"
    "the language files Vandu5_FW*.lng live in the program's folder, or in ~/.config/vandu5/ for\n"
    "the program installed in /usr. vandu5-cli runs the same commands without a window.\n"
    "\n"
    "Options:\n"
    "  -h, --help     this help\n"
    "  -V, --version  the program's version\n"
    "  Qt's own options (such as -platform offscreen) are accepted as well.\n"
    "\n"
    "Example:\n"
    "  vandu5\n";

// True when Qt would find no screen to show the window on: no display of either kind and no
// platform chosen (the tests choose offscreen, by the variable or Qt's -platform option).
bool NoDisplay(int argc, char** argv) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(name);
    if (v && *v) return false;
  }
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "-platform") || !std::strcmp(argv[i], "--platform")) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  v5::ReportFileSizeLimitAsWriteError();
  // Answered before the toolkit starts, so that neither needs a display.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-V")) {
      std::printf("vandu5 %s\n", VANDU5_VERSION);
      return 0;
    }
  }
  // Qt's own message names plugins, which tells a technician nothing.
  if (NoDisplay(argc, argv)) {
    std::fputs("no display: run it on the desktop, or set DISPLAY\n", stderr);
    return 1;
  }
  v5::qt::InstallQuietMessageHandler();
  QApplication app(argc, argv);
  v5::qt::MainWindow window;
  // The language chosen at the window's start decides the language of Qt's own dialogs.
  v5::qt::InstallQtTranslations(window.form().languages().Current());
  v5::qt::LoginDialog login(window.form().session().op, window.form().languages(), &window,
                            &window.services());
  window.services().SetLoginDialog(&login);
  window.show();
  // Errors of the operator's commands are shown by TForm1's handlers; the loop keeps running.
  return app.exec();
}
