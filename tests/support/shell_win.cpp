#include "support/temp_dir.h"

namespace v5::test {

const char* const kNullDevice = "NUL";

// Double quotes as the C runtime splits a command line (backslashes before a quote doubled); cmd.exe
// passes a quoted word through untouched but for %, which the tests' words do not hold.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : s) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

// cmd.exe runs the one command line and ends, so a variable it sets reaches only the command after
// it; the quotes keep the blank before && out of the value.
std::string SetVariable(const std::string& name, const std::string& value) {
  return "set \"" + name + "=" + value + "\" && ";
}

// The C runtime's std::system gives the command's exit code itself.
int ExitCodeOfSystem(int status) {
  return status;
}

}  // namespace v5::test
