#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/outside_text.h"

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
  // iconv's UTF-8 reader takes sequences up to U+7FFFFFFF and passes them on: what is not valid
  // UTF-8 still becomes U+FFFD, one for each byte.
  std::string valid;
  valid.reserve(out.size());
  for (std::size_t i = 0; i < out.size();) {
    const std::size_t n = Utf8SequenceLength(out, i);
    if (n == 0) {
      valid += kReplacement;
      ++i;
    } else {
      valid.append(out, i, n);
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
    auto one = Convert(std::string(1, static_cast<char>(c)), "CP1250", "UTF-8");
    out += one ? *one : std::string("\xEF\xBF\xBD");
  }
  return out;
}

}  // namespace v5
