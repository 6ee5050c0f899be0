// Language files: their encodings, lines, sections, entries and escapes, read from the bytes
// alone. Nothing here opens a file or touches a window.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace v5 {

// What a language file gives, its values decoded to UTF-8 with their escapes resolved.
struct LanguageFile {
  // "$CONSTANTS": lower-case name -> text, names the program does not know included.
  std::map<std::string, std::string> constants;
  // Window sections (repeated ones joined): SectionKey(name) -> entry number -> text.
  std::map<std::string, std::map<int, std::string>> sections;
};

// The key a section is kept under: its name in lower case, as names compare without letter case.
std::string SectionKey(std::string_view name);

// A fault that makes the whole file unusable.
struct LanguageFileError {
  int line;          // counted from 0 among all the file's lines
  std::string text;  // e.g. Duplicate constant name ("hlsend")
};

// The language identifier a file declares among its parameters, when the file can be registered:
// a "LANGID" from 1 to 65535 in decimal, in a file with a byte-order mark (UTF-16LE or UTF-8) or
// in 8-bit text of a language that has an 8-bit code page. Nothing otherwise.
std::optional<int> DeclaredLanguage(std::string_view file);

// The same from the start of a file, so that registering a file reads and decodes only its
// parameters, not the texts after them: `decided` once the complete lines of `start` reach the
// first "LANGID" line or the first line beginning with "[", or when `whole` (`start` is the whole
// file); `id` is then DeclaredLanguage's answer for the whole file.
struct ParameterScan {
  bool decided = false;
  std::optional<int> id;
};
ParameterScan ScanParameters(std::string_view start, bool whole);

// The file as UTF-8 text: after its byte-order mark, or as 8-bit text in the code page of
// `langId`. Units that do not convert become U+FFFD. Nothing for an 8-bit file of a language
// without an 8-bit code page.
std::optional<std::string> LanguageFileText(std::string_view file, int langId);

// Every section and entry of a file's text.
std::variant<LanguageFile, LanguageFileError> ParseLanguageFile(std::string_view text);

// A value's escapes resolved: \\ a backslash, \n CR LF, \t a tab, \ and two decimal digits the
// character of that code; any other backslash stands for itself.
std::string DecodeEscapes(std::string_view value);

// The opposite, for writing a value into a language file so that reading it gives the text back:
// backslashes, CR LF, tabs, other control characters and blanks at either end are escaped.
std::string EncodeEscapes(std::string_view text);

// A text with every control character but tab, CR and LF (C0, DEL and C1) replaced by U+FFFD, so
// that a language file's texts cannot send control sequences to a terminal through a log line.
std::string ReplaceControls(std::string_view text);

// The items of a list property whose whole text is `text`, one per line (CR LF, LF or CR); a line
// break at the end adds no empty item.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace v5
