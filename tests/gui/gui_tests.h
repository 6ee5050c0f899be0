// The Qt Test classes of this program register themselves here; main runs them all.
#pragma once

#include <QTest>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/qt_services.h"
#include "support/temp_dir.h"

// Lines of text (a log, the dialogs seen) as a failed comparison shows them. Here, so that every
// test of the program has the same one.
template <>
inline char* QTest::toString(const std::vector<std::string>& lines) {
  QByteArray shown;
  for (const std::string& l : lines)
    shown += (shown.isEmpty() ? "\"" : ", \"") + QByteArray::fromStdString(l) + '"';
  return qstrdup(shown.constData());
}

namespace v5::guitest {

using Runner = std::function<int(int argc, char** argv)>;

inline std::vector<Runner>& Registry() {
  static std::vector<Runner> runners;
  return runners;
}

template <class T>
struct Register {
  Register() {
    Registry().push_back([](int argc, char** argv) {
      T test;
      return QTest::qExec(&test, argc, argv);
    });
  }
};

// A fresh executable folder (where the settings file lives) and configuration folder
// ($XDG_CONFIG_HOME, where the password's key lives) while the object lives; the earlier ones come
// back when it goes. The program's main sets one for the whole run, so that no test reads or writes
// beside the test program or in the real home; tests that keep settings set their own.
class ScopedFolders {
 public:
  ScopedFolders() {
    exeBefore_ = qt::QtServices::OverrideExecutableFolder(exe.path() + "/");
    if (const char* x = std::getenv("XDG_CONFIG_HOME")) configBefore_ = x;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  }
  ~ScopedFolders() {
    qt::QtServices::OverrideExecutableFolder(exeBefore_);
    configBefore_ ? ::setenv("XDG_CONFIG_HOME", configBefore_->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  }
  ScopedFolders(const ScopedFolders&) = delete;
  ScopedFolders& operator=(const ScopedFolders&) = delete;

  test::TempDir exe, config;

 private:
  std::string exeBefore_;
  std::optional<std::string> configBefore_;
};

}  // namespace v5::guitest
