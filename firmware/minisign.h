// Keys and detached signatures in minisign's formats, so that files signed here verify with the
// `minisign` tool and the other way round.
//
// A public key file: "untrusted comment: ..." and the Base64 of "Ed", the 8-byte key id and the
// Ed25519 public key. A secret key file: the same comment line and the Base64 of the algorithm tags,
// the scrypt salt and limits, then the key id, the secret key and its BLAKE2b-256 check, encrypted
// with a scrypt key stream of the password (or plain: the kdf tag zero, as `minisign -W` writes).
// A signature file (FILE.minisig): an untrusted comment, the Base64 of "ED", the key id and the
// Ed25519 signature of the file's BLAKE2b-512 hash, the trusted comment, and the Base64 of the
// signature of the file signature followed by the trusted comment (the global signature).
//
// Every parser takes the bytes of a file from outside and the file's name for its messages; a file
// that breaks the format throws InvalidFileError naming the file and what is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace v5 {

// Larger files are not read: a signature holds at most an 8 KiB trusted comment, keys are short.
inline constexpr std::size_t kSignatureFileLimit = 16 * 1024;
inline constexpr std::size_t kKeyFileLimit = 4 * 1024;
inline constexpr std::size_t kTrustedCommentLimit = 8 * 1024;
inline constexpr std::size_t kUntrustedCommentLimit = 1024;
// The largest scrypt memory a secret key file may ask for: minisign's own setting (1 GiB).
inline constexpr std::uint64_t kScryptMemoryLimit = 1ull << 30;
inline constexpr std::uint64_t kScryptOpsLimit = 1ull << 25;

// The 8 bytes that name a key, as minisign shows them: 16 upper-case hex digits.
std::string KeyIdText(std::string_view keyId);

struct MinisignPublicKey {
  std::string keyId;  // 8 bytes
  std::string key;    // 32 bytes
  std::string IdText() const { return KeyIdText(keyId); }
};
MinisignPublicKey ParseMinisignPublicKey(std::string_view text, const std::string& name);
std::string FormatMinisignPublicKey(const MinisignPublicKey& key);

struct MinisignSecretKey {
  std::string keyId;      // 8 bytes
  std::string secretKey;  // 64 bytes: the seed and the public key
  ~MinisignSecretKey();
  MinisignPublicKey PublicKey() const;
};
// True when the secret key file is protected by a password.
bool MinisignSecretKeyNeedsPassword(std::string_view text, const std::string& name);
// The key; `password` is used only for a protected key (a wrong one: InvalidFileError).
MinisignSecretKey ParseMinisignSecretKey(std::string_view text, const std::string& name,
                                         std::string_view password);
// The file text; with a password, protected as minisign protects it (scrypt, by default at its
// settings: 2^25 operations, 1 GiB of memory, a few seconds of work).
std::string FormatMinisignSecretKey(const MinisignSecretKey& key, std::optional<std::string_view> password,
                                    std::uint64_t opsLimit = kScryptOpsLimit,
                                    std::uint64_t memLimit = kScryptMemoryLimit);
// A new key pair.
MinisignSecretKey NewMinisignKey();

struct MinisignSignature {
  bool prehashed = true;  // false: the legacy form, the signature of the whole file
  std::string keyId;      // 8 bytes
  std::string signature;  // 64 bytes
  std::string trustedComment;
  std::string globalSignature;  // 64 bytes
};
MinisignSignature ParseMinisignSignature(std::string_view text, const std::string& name);
std::string FormatMinisignSignature(const MinisignSignature& sig, std::string_view untrustedComment);

// The signature of `data` (prehashed, as minisign makes by default).
MinisignSignature SignWithMinisignKey(std::string_view data, const MinisignSecretKey& key,
                                      std::string_view trustedComment);
// True when both the file signature and the global signature hold for this key and these bytes.
// The key ids are not compared here.
bool VerifyMinisignSignature(const MinisignSignature& sig, const MinisignPublicKey& key,
                             std::string_view data);

}  // namespace v5
