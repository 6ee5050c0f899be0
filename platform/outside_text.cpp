/*
 * Turns outside text into one line with no control sequences by walking it one character at a
 * time. At each position Utf8SequenceLength decides whether a valid UTF-8 sequence starts there.
 * Escape copies valid printable sequences, writes controls, C1 controls and invalid bytes as \xHH,
 * and stops with "…" once a character limit is reached. EscapeOutside and OutsideText are Escape
 * with no limit and with kOutsideTextLimit.
 */
#include "platform/outside_text.h"

#include <cstdint>

namespace v5 {

std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  std::uint32_t cp;
  // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 or above would
  // pass U+10FFFF, so they fall to the invalid branch.
  if (c >= 0xC2 && c <= 0xDF)
    n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4, cp = c & 0x07;
  else
    return 0;
  // A sequence cut off by the text's end counts as invalid, so its lead byte is escaped alone and
  // the walk goes on at the next byte.
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not valid UTF-8.
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

namespace {

void AppendHex(std::string& out, std::uint8_t byte) {
  static const char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 0x0F];
}

std::string Escape(std::string_view text, std::size_t limit) {
  std::string out;
  out.reserve(text.size());
  std::size_t chars = 0;
  // chars counts characters written, and an escaped invalid byte counts as one. With a limit of
  // 200, a 250-character text gets "…" after the 200th. A text of exactly 200 ends the loop before
  // the check, so it gets no "…".
  for (std::size_t i = 0; i < text.size(); ++chars) {
    if (chars == limit) {
      out += "\u2026";
      break;
    }
    const auto c = static_cast<std::uint8_t>(text[i]);
    const std::size_t n = Utf8SequenceLength(text, i);
    if (n == 0) {
      AppendHex(out, c);
      ++i;
    } else if (n == 1) {
      switch (c) {
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\\':
          out += "\\\\";
          break;
        default:
          if (c < 0x20 || c == 0x7F)
            AppendHex(out, c);
          else
            out += static_cast<char>(c);
      }
      ++i;
    } else if (n == 2 && c == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) < 0xA0) {
      AppendHex(out, c);  // a C1 control character
      AppendHex(out, static_cast<std::uint8_t>(text[i + 1]));
      i += 2;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace

std::string EscapeOutside(std::string_view text) {
  // The count never reaches npos, so the text is never cut.
  return Escape(text, std::string_view::npos);
}

std::string OutsideText(std::string_view text) {
  return Escape(text, kOutsideTextLimit);
}

}  // namespace v5
