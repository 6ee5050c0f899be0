/*
 * Turns text from outside into something safe to show. Escape walks the input one UTF-8 sequence
 * at a time, using Utf8SequenceLength to tell valid sequences from stray bytes. It writes
 * controls, invalid bytes and invisible code points as escapes and copies the rest. EscapeOutside
 * runs it without a limit and OutsideText with kOutsideTextLimit, while OneLine separately
 * replaces line breaks with " / ".
 */
#include "base/outside_text.h"

#include <cstdint>

namespace v5 {

std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  std::uint32_t cp;
  // 0xC0 and 0xC1 are left out because they can only start overlong two-byte forms. Lead bytes
  // above 0xF4 would give code points past U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF)
    n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4, cp = c & 0x07;
  else
    return 0;
  // A sequence cut off by the end of the text counts as invalid, so its lead byte is escaped on
  // its own.
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six payload bits: E2 80 8B gives 0x2 << 12 | 0 << 6 | 0x0B =
    // U+200B.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not valid UTF-8.
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

namespace {

// The line and paragraph separators (Zl, Zp) and the format characters (Cf) of Unicode 15.0.
struct Range {
  std::uint32_t first, last;
};
constexpr Range kInvisible[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool IsInvisible(std::uint32_t cp) {
  for (const Range& r : kInvisible)
    if (cp >= r.first && cp <= r.last) return true;
  return false;
}

// The code point of the valid `n`-byte UTF-8 sequence at `s`.
std::uint32_t Decode(const char* s, std::size_t n) {
  // The mask is indexed by the sequence length: index 0 is unused, and index 1 keeps all seven
  // ASCII bits. n must come from Utf8SequenceLength, so it is 1 to 4.
  static constexpr std::uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  std::uint32_t cp = static_cast<std::uint8_t>(s[0]) & kLeadMask[n];
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(s[k]) & 0x3F);
  return cp;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, std::uint8_t byte) {
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

// \uXXXX, or \UXXXXXXXX above U+FFFF.
void AppendCodePoint(std::string& out, std::uint32_t cp) {
  const int digits = cp > 0xFFFF ? 8 : 4;
  out += cp > 0xFFFF ? "\\U" : "\\u";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(cp >> shift) & 0x0F];
}

std::string Escape(std::string_view text, std::size_t limit) {
  std::string out;
  out.reserve(text.size());
  std::size_t chars = 0;
  // chars counts each unit emitted, either an escaped byte or a whole sequence. The limit is
  // checked before each one, so a text of exactly 200 units gets no ellipsis, while one of 201
  // gets 200 units and the ellipsis.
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
    } else if (const std::uint32_t cp = Decode(text.data() + i, n); IsInvisible(cp)) {
      AppendCodePoint(out, cp);
      i += n;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace

std::string EscapeOutside(std::string_view text) {
  return Escape(text, std::string_view::npos);
}

std::string OutsideText(std::string_view text) {
  return Escape(text, kOutsideTextLimit);
}

std::string OneLine(std::string_view text) {
  // U+FDD0 and U+FDD1 are no line breaks, but the window's text widget starts a new block at them.
  static constexpr std::string_view kBreaks[] = {"\r\n",   "\r",     "\n",     "\v",     "\f",
                                                 "\u0085", "\u2028", "\u2029", "\uFDD0", "\uFDD1"};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t matched = 0;
    // "\r\n" is tried before "\r" and "\n", so a CR LF pair makes one " / ": "a\r\nb" gives "a /
    // b", but "a\n\rb" gives "a /  / b".
    for (const std::string_view b : kBreaks)
      if (text.substr(i, b.size()) == b) {
        matched = b.size();
        break;
      }
    if (matched == 0) {
      // All other bytes, including the parts of multi-byte characters, are copied one at a time.
      out += text[i++];
    } else {
      out += " / ";
      i += matched;
    }
  }
  return out;
}

}  // namespace v5
