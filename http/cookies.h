// The cookies a device sets during a run, sent back on later requests to the same address.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace v5 {

class CookieJar {
 public:
  static constexpr std::size_t kMaxCookies = 50;        // per address
  static constexpr std::size_t kMaxCookieBytes = 4096;  // name=value

  // Takes one Set-Cookie value from a reply of `host` (the address text as the request named it).
  // Only name=value counts; attributes are ignored but for Max-Age=0 (or less), which deletes the
  // cookie. A name set again keeps its place and takes the new value. Cookies that are too long,
  // unnamed, carry control characters, or would be one too many are left out.
  void Take(const std::string& host, const std::string& setCookie);

  // The value of a Cookie line for `host` ("a=1; b=2"), empty when it has none.
  std::string CookieLine(const std::string& host) const;

  void Clear() { jar_.clear(); }

 private:
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> jar_;
};

}  // namespace v5
