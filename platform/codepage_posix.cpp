#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/codepage.h"

namespace v5 {

std::optional<std::string> Convert(const std::string& text, const char* from, const char* to) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  std::vector<char> in(text.begin(), text.end());
  char* inp = in.data();
  std::size_t inLeft = in.size();
  char buf[4096];
  bool ok = true;
  while (inLeft > 0) {
    char* outp = buf;
    std::size_t outLeft = sizeof buf;
    std::size_t r = ::iconv(cd, &inp, &inLeft, &outp, &outLeft);
    out.append(buf, static_cast<std::size_t>(outp - buf));
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      ok = false;
      break;
    }
  }
  char* outp = buf;
  std::size_t outLeft = sizeof buf;
  ::iconv(cd, nullptr, nullptr, &outp, &outLeft);
  out.append(buf, static_cast<std::size_t>(outp - buf));
  ::iconv_close(cd);
  if (!ok) return std::nullopt;
  return out;
}

std::optional<std::string> DecodeToUtf8(std::string_view bytes, const char* from, std::size_t unit) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  iconv_t cd = ::iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  // iconv takes the input as char** but never writes through it.
  char* inp = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char buf[16384];
  // Writes out whatever a stateful code page (CP1255, CP1258) still holds back.
  auto flush = [&] {
    for (;;) {
      char* outp = buf;
      std::size_t outLeft = sizeof buf;
      std::size_t r = ::iconv(cd, nullptr, nullptr, &outp, &outLeft);
      out.append(buf, static_cast<std::size_t>(outp - buf));
      if (r != static_cast<std::size_t>(-1) || errno != E2BIG) return;
    }
  };
  while (inLeft > 0) {
    char* outp = buf;
    std::size_t outLeft = sizeof buf;
    std::size_t r = ::iconv(cd, &inp, &inLeft, &outp, &outLeft);
    out.append(buf, static_cast<std::size_t>(outp - buf));
    if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    if (errno == EILSEQ) {
      flush();
      out += kReplacement;
      const std::size_t skip = std::min(unit, inLeft);
      inp += skip;
      inLeft -= skip;
      continue;
    }
    // Input that ends inside a character: a whole unit stands for one, a part of one is dropped.
    if (inLeft >= unit) out += kReplacement;
    break;
  }
  flush();
  ::iconv_close(cd);
  // iconv's UTF-8 reader takes sequences up to U+7FFFFFFF and passes them on.
  return ValidUtf8(out);
}

}  // namespace v5
