#include "platform/secrets.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace v5 {

std::optional<FileDigest> DigestOf(const std::vector<std::uint8_t>& data) {
  Sha256Stream hash;
  hash.Add(data.data(), data.size());
  return hash.Finish();
}

namespace {

constexpr std::size_t kMaxProtectedText = 4096;  // far beyond any password's protected form

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  const char* at = c ? std::strchr(kBase64, c) : nullptr;
  return at ? static_cast<int>(at - kBase64) : -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k) text += k <= n ? kBase64[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return text;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  // Whole groups of four, padding only at the very end, and no bits left over in a padded group:
  // one text per byte string, with nothing around it (no blanks, no line breaks).
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const int d = Base64Value(text[i]);
    if (d < 0) {
      Wipe(bytes);
      return std::nullopt;
    }
    v = v << 6 | static_cast<std::uint32_t>(d);
    if (i % 4 == 3) {
      bytes += static_cast<char>(v >> 16);
      bytes += static_cast<char>(v >> 8);
      bytes += static_cast<char>(v);
      v = 0;
    }
  }
  // Bits left over in a padded group would let two texts stand for the same bytes.
  const bool leftOver = (padding == 2 && (v & 0xF)) || (padding == 1 && (v & 0x3));
  if (padding == 2) bytes += static_cast<char>(v >> 4);
  if (padding == 1) {
    bytes += static_cast<char>(v >> 10);
    bytes += static_cast<char>(v >> 2);
  }
  Wipe(&v, sizeof v);
  if (leftOver) {
    Wipe(bytes);
    return std::nullopt;
  }
  return bytes;
}

std::string SecretKeyFile(const std::string& folder) {
  return folder + "/settings.key";
}

bool IsProtectedSecret(std::string_view stored) {
  return stored.starts_with(kSecretBoxMarker) || stored.starts_with(kUserDataMarker);
}

std::string ProtectSecret(std::string_view plain, const SecretKeyPlace& place, bool* keyMadePrivate) {
  return std::string(kProtectedMarker) + Base64Encode(SealSecret(plain, place, keyMadePrivate));
}

std::optional<std::string> OpenSecret(std::string_view stored, const SecretKeyPlace& place,
                                      bool* keyMadePrivate) {
  // The other system's form is protected too, but only that system opens it.
  if (!stored.starts_with(kProtectedMarker) || stored.size() > kMaxProtectedText) return std::nullopt;
  const std::string_view text = stored.substr(kProtectedMarker.size());
  if (text.empty()) return std::nullopt;
  const std::optional<std::string> box = Base64Decode(text);
  if (!box) return std::nullopt;
  return UnsealSecret(*box, place, keyMadePrivate);
}

}  // namespace v5
