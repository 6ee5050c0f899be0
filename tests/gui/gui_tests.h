// The Qt Test classes of this program register themselves here; main runs them all.
#pragma once

#include <QTest>
#include <functional>
#include <vector>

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

}  // namespace v5::guitest
