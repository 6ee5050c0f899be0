/*
 * Swaps each "/" for "\" and then quotes the path for cmd.exe.
 */
#include <algorithm>

#include "platform/shell_quote.h"

namespace v5 {

std::string ShellPath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '/', '\\');
  return CmdWord(native);
}

}  // namespace v5
