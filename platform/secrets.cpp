#include "platform/secrets.h"

namespace v5 {

std::optional<FileDigest> DigestOf(const std::vector<std::uint8_t>& data) {
  Sha256Stream hash;
  hash.Add(data.data(), data.size());
  return hash.Finish();
}

namespace {

constexpr std::size_t kMaxProtectedText = 4096;  // far beyond any password's protected form

}  // namespace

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
