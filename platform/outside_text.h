// Text that comes from outside the program (a device's reply, a file's contents, a file name) is
// made safe before it reaches a log line, a message box or a terminal: one line stays one line and
// nothing can send control sequences.
#pragma once

#include <string>
#include <string_view>

namespace v5 {

// Bytes below 0x20, 0x7F, the C1 controls U+0080..U+009F (as their UTF-8 bytes) and bytes that are
// not valid UTF-8 are written as \xHH, with \n, \r and \t for those three; a backslash becomes \\.
// Everything else passes unchanged.
std::string EscapeOutside(std::string_view text);

// A text from the device or from a file's contents: escaped, and cut after kOutsideTextLimit
// characters (a byte that is not valid UTF-8 counts as one) with "…" appended.
inline constexpr std::size_t kOutsideTextLimit = 200;
std::string OutsideText(std::string_view text);

// Length of the valid UTF-8 sequence that starts at text[i], or 0 when none does (a stray or
// missing continuation byte, an overlong form, a surrogate, a code point past U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// A file name: escaped, never cut.
inline std::string OutsideName(std::string_view name) {
  return EscapeOutside(name);
}

}  // namespace v5
