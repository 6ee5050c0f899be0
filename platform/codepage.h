// Conversions between the program's UTF-8 texts and 8-bit code pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace v5 {

// UTF-8 text to Windows-1250 bytes; nothing when a character has no Windows-1250 byte
// or the text is not valid UTF-8.
std::optional<std::string> Utf8ToCp1250(const std::string& utf8);
// Windows-1250 bytes to UTF-8 (bytes without a character in the code page become U+FFFD).
std::string Cp1250ToUtf8(const std::string& bytes);

// The same for any code page the system knows by name ("CP1250", "UTF-16LE", ...).
std::optional<std::string> Convert(const std::string& text, const char* from, const char* to);

// Text in the encoding `from` to UTF-8 without failing: every input unit that does not convert
// becomes U+FFFD and the conversion goes on after it. `unit` is the encoding's code unit in bytes
// (2 for UTF-16, else 1); an incomplete unit at the end is dropped. Nothing when the system does not
// know the encoding.
std::optional<std::string> DecodeToUtf8(std::string_view bytes, const char* from, std::size_t unit = 1);

// `text` with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace v5
