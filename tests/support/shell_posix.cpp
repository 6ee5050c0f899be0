#include "support/temp_dir.h"

namespace v5::test {

const char* const kNullDevice = "/dev/null";

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace v5::test
