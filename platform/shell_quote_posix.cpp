/*
 * Paths go unchanged to PosixShellWord, since "/" already separates their parts.
 */
#include "platform/shell_quote.h"

namespace v5 {

std::string ShellPath(std::string_view path) {
  return PosixShellWord(path);
}

}  // namespace v5
