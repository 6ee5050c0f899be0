// Code pages through Windows' own tables (MultiByteToWideChar, WideCharToMultiByte); UTF-8 and
// UTF-16LE are read here, so that their faults are found one unit at a time.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "base/outside_text.h"

namespace v5 {
namespace {

const char kReplacement[] = "\xEF\xBF\xBD";
constexpr UINT kUtf16Le = 1200;

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The Windows code page of an encoding named as iconv names it ("CP1250", "UTF-8", "UTF-16LE").
std::optional<UINT> CodePageByName(const char* name) {
  const std::string_view n(name);
  if (SameName(n, "UTF-8")) return CP_UTF8;
  if (SameName(n, "UTF-16LE")) return kUtf16Le;
  if (n.size() < 3 || !SameName(n.substr(0, 2), "CP")) return std::nullopt;
  unsigned cp = 0;
  const auto [end, ec] = std::from_chars(n.data() + 2, n.data() + n.size(), cp);
  if (ec != std::errc() || end != n.data() + n.size() || cp == CP_UTF8 || cp == kUtf16Le) return std::nullopt;
  if (!::IsValidCodePage(cp)) return std::nullopt;
  return cp;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16LE code units to UTF-8; a surrogate without its partner is U+FFFD (and sets `lone`), a
// last odd byte goes.
std::string Utf16LeToUtf8(std::string_view bytes, bool* lone = nullptr) {
  std::string out;
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += kReplacement;
      if (lone) *lone = true;
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

// Valid UTF-8 to UTF-16LE bytes; nothing for text that is not valid UTF-8.
std::optional<std::string> Utf8ToUtf16Le(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = Utf8SequenceLength(utf8, i);
    if (n == 0) return std::nullopt;
    char32_t c =
        n == 1 ? static_cast<unsigned char>(utf8[i]) : static_cast<unsigned char>(utf8[i]) & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    auto put = [&](char16_t u) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    };
    if (c >= 0x10000) {
      put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(c));
    }
    i += n;
  }
  return out;
}

// Windows fills the holes of its 8-bit tables with the C1 controls (Windows-1250's 0x81 is U+0081)
// or private-use characters (Windows-874's 0xDB): a byte above 0x7F that gives one has no character.
bool IsHole(unsigned char byte, const std::wstring& w) {
  if (byte < 0x80) return false;
  for (wchar_t c : w)
    if ((c >= 0x80 && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF)) return true;
  return false;
}

// One character of `cp` at the front of `bytes` (one byte, or a lead and a trail byte), as UTF-16;
// nothing when the bytes make none.
std::optional<std::wstring> OneCharacter(UINT cp, std::string_view bytes, std::size_t& used) {
  used = ::IsDBCSLeadByteEx(cp, static_cast<BYTE>(bytes[0])) ? 2 : 1;
  if (used > bytes.size()) return std::nullopt;
  wchar_t w[4];
  const int n = ::MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(used), w, 4);
  if (n <= 0) return std::nullopt;
  std::wstring s(w, static_cast<std::size_t>(n));
  if (used == 1 && IsHole(static_cast<unsigned char>(bytes[0]), s)) return std::nullopt;
  return s;
}

void AppendWide(std::string& out, const std::wstring& w) {
  std::string bytes;
  for (wchar_t c : w) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  out += Utf16LeToUtf8(bytes);
}

// UTF-16LE bytes to `cp`; nothing when a character has no byte sequence there (no best fit).
std::optional<std::string> FromUtf16Le(std::string_view utf16, UINT cp) {
  if (utf16.empty()) return std::string();
  std::wstring w(utf16.size() / 2, L'\0');
  std::memcpy(w.data(), utf16.data(), w.size() * 2);
  BOOL defaulted = FALSE;
  const bool utf8 = cp == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL* usedDefault = utf8 ? nullptr : &defaulted;
  const int n = ::WideCharToMultiByte(cp, flags, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                                      usedDefault);
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(cp, flags, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, usedDefault);
  if (defaulted) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> Convert(const std::string& text, const char* from, const char* to) {
  const auto source = CodePageByName(from);
  const auto target = CodePageByName(to);
  if (!source || !target) return std::nullopt;
  // Through UTF-16LE, where every step is strict.
  std::string utf16;
  if (*source == kUtf16Le) {
    if (text.size() % 2 != 0) return std::nullopt;
    utf16 = text;
  } else if (*source == CP_UTF8) {
    auto u = Utf8ToUtf16Le(text);
    if (!u) return std::nullopt;
    utf16 = std::move(*u);
  } else {
    for (std::size_t i = 0; i < text.size();) {
      std::size_t used = 0;
      auto w = OneCharacter(*source, std::string_view(text).substr(i), used);
      if (!w) return std::nullopt;
      for (wchar_t c : *w) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>((c >> 8) & 0xFF);
      }
      i += used;
    }
  }
  if (*target == kUtf16Le) return utf16;
  if (*target == CP_UTF8) {
    bool lone = false;
    std::string utf8 = Utf16LeToUtf8(utf16, &lone);
    if (lone) return std::nullopt;
    return utf8;
  }
  return FromUtf16Le(utf16, *target);
}

std::optional<std::string> DecodeToUtf8(std::string_view bytes, const char* from, std::size_t unit) {
  const auto cp = CodePageByName(from);
  if (!cp) return std::nullopt;
  if (*cp == kUtf16Le) return Utf16LeToUtf8(bytes);
  if (*cp == CP_UTF8) return ValidUtf8(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t used = 0;
    if (auto w = OneCharacter(*cp, bytes.substr(i), used)) {
      AppendWide(out, *w);
      i += used;
    } else {
      out += kReplacement;
      i += std::min(unit, bytes.size() - i);
    }
  }
  return out;
}

}  // namespace v5
