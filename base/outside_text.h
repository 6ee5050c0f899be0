// Text that comes from outside the program (a device's reply, a file's contents, a file name, an
// error text) is made safe before it reaches a log line, a message box or a terminal: one line
// stays one line, nothing can send control sequences, and nothing invisible can reorder or hide
// what is shown. Language files are not outside text: their translations keep the joiners and
// direction marks (U+200C..U+200F) that scripts need, and only lose their line breaks in the log.
//
// One log entry is one line, whatever its source: every line break in it becomes " / " (OneLine),
// as in the command line's messages. Session::Log applies it to every entry.
#pragma once

#include <string>
#include <string_view>

namespace v5 {

// Bytes below 0x20, 0x7F, the C1 controls U+0080..U+009F (as their UTF-8 bytes) and bytes that are
// not valid UTF-8 are written as \xHH, with \n, \r and \t for those three; a backslash becomes \\.
// The line and paragraph separators (U+2028, U+2029) and the format characters (general category
// Cf of Unicode 15.0: bidirectional controls, joiners, the byte order mark, tags, ...) are written
// as \u and four upper-case hex digits (\u2028), or \U and eight above U+FFFF (\U000E0001).
// Everything else passes unchanged.
std::string EscapeOutside(std::string_view text);

// A text from the device or from a file's contents: escaped, and cut after kOutsideTextLimit
// characters (a byte that is not valid UTF-8 counts as one) with "…" appended.
inline constexpr std::size_t kOutsideTextLimit = 200;
std::string OutsideText(std::string_view text);

// Length of the valid UTF-8 sequence that starts at text[i], or 0 when none does (a stray or
// missing continuation byte, an overlong form, a surrogate, a code point past U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// `text` with every line break made " / ": CR LF, CR, LF, VT, FF, NEL (U+0085), the line and
// paragraph separators (U+2028, U+2029), and U+FDD0 and U+FDD1, where the window's text widget
// starts a new block. Other bytes stay as they are.
std::string OneLine(std::string_view text);

// A file name: escaped, never cut.
inline std::string OutsideName(std::string_view name) {
  return EscapeOutside(name);
}

}  // namespace v5
