// What each Windows program's wmain does before its portable entry: the arguments as UTF-8 (so
// that a name outside the ANSI code page reaches the program whole), and the console showing UTF-8.
#pragma once

#include <string>
#include <vector>

namespace v5 {

class ProgramStart {
 public:
  ProgramStart(int argc, wchar_t** argv);
  // The console's earlier output code page comes back (it is the console's, not this program's).
  ~ProgramStart();
  ProgramStart(const ProgramStart&) = delete;
  ProgramStart& operator=(const ProgramStart&) = delete;

  std::vector<std::string> args;  // without the program's name

 private:
  unsigned oldOutputCodePage_ = 0;
};

}  // namespace v5
