/*
 * Repairs UTF-8 and converts to and from Windows-1250 on top of the platform's Convert, with
 * U+FFFD standing for whatever cannot be read.
 */
#include "platform/codepage.h"

#include "base/outside_text.h"

namespace v5 {

std::string ValidUtf8(std::string_view text) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceLength(text, i);
    if (n == 0) {
      valid += kReplacement;
      ++i;
    } else {
      valid.append(text, i, n);
      i += n;
    }
  }
  return valid;
}

std::optional<std::string> Utf8ToCp1250(const std::string& utf8) {
  return Convert(utf8, "UTF-8", "CP1250");
}

std::string Cp1250ToUtf8(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // Windows-1250 has one byte per character, so converting byte by byte lets one unmapped byte
    // become a single U+FFFD while the rest still converts.
    auto one = Convert(std::string(1, static_cast<char>(c)), "CP1250", "UTF-8");
    out += one ? *one : std::string("\xEF\xBF\xBD");
  }
  return out;
}

}  // namespace v5
