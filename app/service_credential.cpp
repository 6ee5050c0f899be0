#include "app/service_credential.h"

#include <exception>

#include "platform/files.h"

namespace v5 {
namespace {

// Length of the UTF-8 sequence that starts with `lead`, 0 when it cannot start one.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

std::optional<std::string> LoadServiceCredential(const std::string& path) {
  if (!FileExists(path)) return std::nullopt;
  Bytes raw;
  try {
    raw = ReadFileHead(path, 16);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::string text(raw.begin(), raw.end());
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.empty()) return std::nullopt;
  const std::size_t n = Utf8Length(static_cast<unsigned char>(text[0]));
  if (n == 0 || n != text.size()) return std::nullopt;
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return std::nullopt;
  // A control character is no credential anyone can type.
  if (n == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F)) return std::nullopt;
  return text;
}

}  // namespace v5
