#include <sys/wait.h>

#include "support/temp_dir.h"

namespace v5::test {

const char* const kNullDevice = "/dev/null";

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// An assignment before a command sets the variable in that command's environment only.
std::string SetVariable(const std::string& name, const std::string& value) {
  return name + "=" + Quoted(value) + " ";
}

int ExitCodeOfSystem(int status) {
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace v5::test
