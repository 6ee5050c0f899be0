// A vandu5-cli run in a process of its own that a test can interrupt, as Ctrl-C would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace v5::test {

class Child {
 public:
  // Standard output and error go to files in `dir`; standard input comes from `input`.
  Child(const std::vector<std::string>& args, const TempDir& dir, const std::string& input = "/dev/null");
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool Started() const { return pid_ > 0; }
  // What Ctrl-C at the program's terminal does.
  void Interrupt();
  // The exit status, or 128 + the signal that ended it.
  int Wait();
  std::string Out() const { return Text(out_); }
  std::string Err() const { return Text(err_); }
  bool WaitForErr(const std::string& text, int timeoutMs) const { return WaitFor(err_, text, timeoutMs); }
  bool WaitForOut(const std::string& text, int timeoutMs) const { return WaitFor(out_, text, timeoutMs); }

 private:
  static bool WaitFor(const std::string& path, const std::string& text, int timeoutMs);
  static std::string Text(const std::string& path);
  std::int64_t pid_ = -1;
  std::intptr_t handle_ = -1;  // Windows' handle of the process, kept until it is waited for
  std::string out_, err_;
};

}  // namespace v5::test
