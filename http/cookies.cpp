/*
 * Keeps each address's cookies as name and value pairs in the order first set, in a map keyed by
 * the address text. Take parses one Set-Cookie value into an addition, a replacement or a
 * deletion, and CookieLine joins what is left for the next request to that address.
 */
#include "http/cookies.h"

#include <algorithm>
#include <cstdlib>

namespace v5 {
namespace {

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool Lower(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool SameName(const std::string& a, const char* b) {
  const std::string bs(b);
  return a.size() == bs.size() && std::equal(a.begin(), a.end(), bs.begin(), Lower);
}

// A cookie that would break the Cookie line or its own syntax is not kept.
bool Sendable(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || c == ';';
  });
}

// True when the attributes carry Max-Age with a value of 0 or less.
bool Expired(const std::string& setCookie) {
  // The walk begins after the first ';', so the cookie's own pair is never read as an attribute.
  // "a=1; max-age = 0" gives true. "Max-Age=abc" and "Max-Age=" give false, because strtol must
  // take the whole value and the value must not be empty.
  std::size_t pos = setCookie.find(';');
  while (pos != std::string::npos) {
    const std::size_t next = setCookie.find(';', pos + 1);
    const std::string attribute =
        setCookie.substr(pos + 1, next == std::string::npos ? next : next - pos - 1);
    const std::size_t eq = attribute.find('=');
    if (eq != std::string::npos && SameName(Trim(attribute.substr(0, eq)), "Max-Age")) {
      const std::string value = Trim(attribute.substr(eq + 1));
      char* end = nullptr;
      const long age = std::strtol(value.c_str(), &end, 10);
      if (!value.empty() && *end == 0 && age <= 0) return true;
    }
    pos = next;
  }
  return false;
}

}  // namespace

void CookieJar::Take(const std::string& host, const std::string& setCookie) {
  const std::string pair = setCookie.substr(0, setCookie.find(';'));
  const std::size_t eq = pair.find('=');
  if (eq == std::string::npos) return;
  const std::string name = Trim(pair.substr(0, eq)), value = Trim(pair.substr(eq + 1));
  // The cap counts the name, the '=' and the value together: a 4000-byte name with a 96-byte value
  // makes 4097 bytes and is dropped.
  if (name.empty() || name.size() + 1 + value.size() > kMaxCookieBytes || !Sendable(name) || !Sendable(value))
    return;
  // operator[] makes an empty list for a new address; the erase at the end removes that list again
  // when nothing was added to it.
  auto& cookies = jar_[host];
  auto it = std::find_if(cookies.begin(), cookies.end(), [&](const auto& c) { return c.first == name; });
  if (Expired(setCookie)) {
    if (it != cookies.end()) cookies.erase(it);
  } else if (it != cookies.end()) {
    it->second = value;
  } else if (cookies.size() < kMaxCookies) {
    cookies.emplace_back(name, value);
  }
  if (cookies.empty()) jar_.erase(host);
}

std::string CookieJar::CookieLine(const std::string& host) const {
  auto it = jar_.find(host);
  if (it == jar_.end()) return {};
  std::string line;
  for (const auto& [name, value] : it->second) line += (line.empty() ? "" : "; ") + name + "=" + value;
  return line;
}

}  // namespace v5
