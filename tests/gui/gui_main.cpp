// One Qt Test program for the window and the login dialog; it fails when any test class fails.
#include <QApplication>

#include "gui/gui_tests.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  v5::guitest::ScopedFolders folders;
  int failed = 0;
  for (const auto& run : v5::guitest::Registry()) failed += run(argc, argv);
  return failed == 0 ? 0 : 1;
}
