// Windows' wide (UTF-16) texts and the UTF-8 texts of the rest of the program. Included by the
// Windows files only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace v5 {

// UTF-16 of a UTF-8 text; nothing when it is not UTF-8.
std::optional<std::wstring> WideText(std::string_view utf8);
// UTF-8 of a UTF-16 text; a lone surrogate becomes U+FFFD.
std::string Utf8Text(std::wstring_view wide);
// A path for the W functions: an absolute one made full and given the long-path prefix "\\?\";
// nothing when it is not UTF-8.
std::optional<std::wstring> WidePath(const std::string& path);
// Appends one word to a command line as the C runtime's parser of the started program reads it
// back: quoted when it holds blanks or quotes, with the backslashes before a quote (and before the
// closing quote) doubled.
void AppendCommandLineWord(std::wstring& line, const std::wstring& word);

}  // namespace v5
