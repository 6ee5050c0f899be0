/*
 * Converts between UTF-8 and UTF-16 with the Windows calls, each used twice: once to size the
 * result, once to fill it. WidePath builds on WideText to give absolute paths the long-path form.
 * AppendCommandLineWord quotes an argument so the started program splits it back unchanged.
 */
#include "platform/utf16_win.h"

#include <windows.h>

namespace v5 {
namespace {

bool Separator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

}  // namespace

std::optional<std::wstring> WideText(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail this sizing call, giving nothing instead of a
  // text.
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, w.data(), n);
  return w;
}

std::string Utf8Text(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, s.data(), n, nullptr, nullptr);
  return s;
}

std::optional<std::wstring> WidePath(const std::string& path) {
  std::optional<std::wstring> w = WideText(path);
  if (!w || w->empty()) return std::nullopt;
  const std::wstring& p = *w;
  // Only "C:\..." and "\\server\..." forms are prefixed; "C:x", "\x", relative and
  // already-prefixed paths pass through unchanged.
  const bool driveAbsolute = p.size() >= 3 && p[1] == L':' && Separator(p[2]);
  const bool unc = p.size() >= 3 && Separator(p[0]) && Separator(p[1]);
  if ((!driveAbsolute && !unc) || p.starts_with(L"\\\\?\\") || p.starts_with(L"\\\\.\\")) return w;
  // The prefix turns off Windows' own tidying of the path, so it is done here first.
  const DWORD n = ::GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
  if (n == 0) return std::nullopt;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(p.c_str(), n, full.data(), nullptr);
  // The sizing result counts the terminator and the filled one does not, so success means got < n.
  if (got == 0 || got >= n) return std::nullopt;
  full.resize(got);
  if (unc) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

void AppendCommandLineWord(std::wstring& line, const std::wstring& word) {
  if (!line.empty()) line += L' ';
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += word;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and one more escapes the quote: a\"b becomes a\\\"b
    // inside the quotes.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace v5
