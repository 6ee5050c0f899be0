/*
 * Reads and writes minisign public keys, secret keys and signature files, and signs and verifies
 * with them. Every parser splits the text with Lines and decodes Base64. It then checks the
 * decoded length and the two-byte tags, and reports any breach through Refuse as an
 * InvalidFileError that names the file. In a secret key, the key id, the secret key and its check
 * sit at one offset. When a password protects the key they are XORed with a scrypt key stream, so
 * reading and writing share one layout. Signing always makes the prehashed form, while
 * verification accepts both forms by the tag the parser recorded.
 */
#include "firmware/minisign.h"

#include <cstring>
#include <vector>

#include "base/errors.h"
#include "base/outside_text.h"
#include "platform/secrets.h"
#include "platform/signing.h"

namespace v5 {
namespace {

constexpr std::string_view kCommentPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kAlgorithm = "Ed";  // keys; legacy signatures of the whole file
constexpr std::string_view kPrehashed = "ED";  // signatures of the file's BLAKE2b-512 hash
constexpr std::string_view kKdfScrypt = "Sc";
constexpr std::string_view kKdfNone = std::string_view("\0\0", 2);
constexpr std::string_view kChecksum = "B2";
constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kChecksumSize = 32;
// With a 32-byte public key this is 2 + 8 + 32 = 42 bytes: the "Ed" tag, the key id and the key.
constexpr std::size_t kPublicKeyBytes = 2 + kKeyIdSize + kEd25519PublicKeySize;
// The part that a password encrypts, in order: key id, secret key and its BLAKE2b check. With a
// 64-byte secret key that is 8 + 64 + 32 = 104 bytes.
constexpr std::size_t kSecretPart = kKeyIdSize + kEd25519SecretKeySize + kChecksumSize;
// Algorithm tag, kdf tag and checksum tag, then the salt, then the scrypt operations and memory
// limits as 8-byte little-endian numbers, then the encrypted part.
constexpr std::size_t kSecretKeyBytes = 2 + 2 + 2 + kScryptSaltSize + 8 + 8 + kSecretPart;
// With a 64-byte signature this is 2 + 8 + 64 = 74 bytes.
constexpr std::size_t kSignatureBytes = 2 + kKeyIdSize + kEd25519SignatureSize;

// Every format error of this file goes through here, with the name passed through OutsideName
// before it enters the message.
[[noreturn]] void Refuse(const std::string& name, const std::string& what) {
  throw InvalidFileError(OutsideName(name) + ": " + what);
}

// The file's lines without their line breaks (a carriage return before one is dropped).
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final line break adds no empty line: "a\nb\n" gives two lines, while "a\n\nb" keeps the
  // empty middle line.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // This turns "\r\n" endings into plain lines, so files written on either kind of system parse
    // alike.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Unlike KeyBytes, this fixes the exact decoded length, so a shortened or padded line is refused
// here rather than slipping into later substr calls.
std::string DecodeLine(std::string_view line, std::size_t size, const std::string& name, const char* what) {
  std::optional<std::string> bytes = Base64Decode(line);
  if (!bytes) Refuse(name, std::string(what) + " is not Base64");
  if (bytes->size() != size) Refuse(name, std::string(what) + " has the wrong length");
  return std::move(*bytes);
}

std::uint64_t LoadLe64(const char* p) {
  std::uint64_t v = 0;
  // p[0] is the lowest byte: the bytes 01 02 00 00 00 00 00 00 give 0x0201 = 513. StoreLe64 writes
  // the same order back.
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

std::string StoreLe64(std::uint64_t v) {
  std::string out(8, '\0');
  for (char& c : out) {
    c = static_cast<char>(v & 0xFF);
    v >>= 8;
  }
  return out;
}

// The caller keeps offset + stream.size() within data. XORing with the same stream twice restores
// the bytes, so this one routine both encrypts and decrypts the secret part.
void XorInto(std::string& data, std::size_t offset, std::string_view stream) {
  for (std::size_t i = 0; i < stream.size(); ++i)
    data[offset + i] = static_cast<char>(data[offset + i] ^ stream[i]);
}

// The check that the file stores is a 32-byte BLAKE2b of "Ed", the key id and the secret key. The
// joined copy holds the secret, so it is wiped on return.
std::string SecretChecksum(std::string_view keyId, std::string_view secretKey) {
  std::string input = std::string(kAlgorithm) + std::string(keyId) + std::string(secretKey);
  WipeOnExit wipe(input);
  return Blake2b(input, kChecksumSize);
}

// The comment line and the Base64 line of a key file.
std::string KeyBytes(std::string_view text, const std::string& name, std::size_t limit) {
  // The size is checked before the split, so an oversized file is refused without being scanned.
  if (text.size() > limit) Refuse(name, "the key file is larger than " + std::to_string(limit) + " bytes");
  const std::vector<std::string_view> lines = Lines(text);
  // Only the first two lines are read and later lines are ignored. The decoded length is left to
  // the caller, because public and secret keys differ in it.
  if (lines.size() < 2 || lines[0].substr(0, kCommentPrefix.size()) != kCommentPrefix)
    Refuse(name, "not a minisign key file (no \"untrusted comment:\" line)");
  std::optional<std::string> bytes = Base64Decode(lines[1]);
  if (!bytes) Refuse(name, "the key is not Base64");
  return std::move(*bytes);
}

}  // namespace

// This walks the bytes from last to first, so the id reads as a little-endian number: the bytes 01
// 02 03 04 05 06 07 08 give "0807060504030201".
std::string KeyIdText(std::string_view keyId) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = keyId.size(); i-- > 0;) {
    const auto b = static_cast<unsigned char>(keyId[i]);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

MinisignPublicKey ParseMinisignPublicKey(std::string_view text, const std::string& name) {
  std::string bytes = KeyBytes(text, name, kKeyFileLimit);
  WipeOnExit wipe(bytes);
  // This test comes before the length test so that a secret key given in place of a public one
  // gets its own message. The bytes are wiped on return, since they may hold that secret.
  if (bytes.size() == kSecretKeyBytes) Refuse(name, "holds a secret key, not a public key");
  if (bytes.size() != kPublicKeyBytes) Refuse(name, "not a minisign public key (wrong length)");
  if (bytes.compare(0, 2, kAlgorithm) != 0) Refuse(name, "not an Ed25519 minisign public key");
  // Bytes 2 to 9 are the key id and the rest is the public key.
  return {bytes.substr(2, kKeyIdSize), bytes.substr(2 + kKeyIdSize)};
}

std::string FormatMinisignPublicKey(const MinisignPublicKey& key) {
  return std::string(kCommentPrefix) + "minisign public key " + key.IdText() + "\n" +
         Base64Encode(std::string(kAlgorithm) + key.keyId + key.key) + "\n";
}

MinisignSecretKey::~MinisignSecretKey() {
  Wipe(secretKey);
}

MinisignPublicKey MinisignSecretKey::PublicKey() const {
  // The last 32 of the 64 secret key bytes are the public key, after the seed, so no derivation is
  // needed.
  return {keyId, secretKey.substr(kEd25519SecretKeySize - kEd25519PublicKeySize)};
}

namespace {

// Shared by MinisignSecretKeyNeedsPassword and ParseMinisignSecretKey. It checks the length and
// the "Ed" and "B2" tags at offsets 0 and 4, then the kdf tag at offset 2. Each refusal wipes the
// decoded bytes before throwing, because no WipeOnExit guards them yet.
std::string SecretKeyBytes(std::string_view text, const std::string& name) {
  std::string bytes = KeyBytes(text, name, kKeyFileLimit);
  if (bytes.size() == kPublicKeyBytes) {
    Wipe(bytes);
    Refuse(name, "holds a public key, not a secret key");
  }
  if (bytes.size() != kSecretKeyBytes || bytes.compare(0, 2, kAlgorithm) != 0 ||
      bytes.compare(4, 2, kChecksum) != 0) {
    Wipe(bytes);
    Refuse(name, "not a minisign secret key");
  }
  const std::string_view kdf = std::string_view(bytes).substr(2, 2);
  // Only scrypt and the two zero bytes of an unprotected key are accepted.
  if (kdf != kKdfScrypt && kdf != kKdfNone) {
    Wipe(bytes);
    Refuse(name, "the secret key is protected in a way this program does not know");
  }
  return bytes;
}

}  // namespace

bool MinisignSecretKeyNeedsPassword(std::string_view text, const std::string& name) {
  std::string bytes = SecretKeyBytes(text, name);
  WipeOnExit wipe(bytes);
  // The file has already passed every check that ParseMinisignSecretKey makes before decryption;
  // only the kdf tag decides the answer.
  return bytes.compare(2, 2, kKdfScrypt) == 0;
}

MinisignSecretKey ParseMinisignSecretKey(std::string_view text, const std::string& name,
                                         std::string_view password) {
  std::string bytes = SecretKeyBytes(text, name);
  WipeOnExit wipe(bytes);
  // Offsets in the decoded key: the salt at 6, then the 8-byte operations limit, then the 8-byte
  // memory limit, then the encrypted part at 6 + salt size + 16.
  constexpr std::size_t kSalt = 6, kOps = kSalt + kScryptSaltSize, kMem = kOps + 8, kPart = kMem + 8;
  if (bytes.compare(2, 2, kKdfScrypt) == 0) {
    const std::uint64_t ops = LoadLe64(bytes.data() + kOps), mem = LoadLe64(bytes.data() + kMem);
    // The limits come from the file, so they are capped before scrypt runs, and a file asking for
    // more is refused.
    if (ops > kScryptOpsLimit || mem > kScryptMemoryLimit)
      Refuse(name, "the secret key asks for more password work than this program allows");
    std::string stream = ScryptKeyStream(password, std::string_view(bytes).substr(kSalt, kScryptSaltSize),
                                         ops, mem, kSecretPart);
    WipeOnExit wipeStream(stream);
    // ScryptKeyStream reports a failure by returning an empty stream.
    if (stream.empty()) Refuse(name, "the password of the secret key cannot be applied (limits or memory)");
    XorInto(bytes, kPart, stream);
  }
  MinisignSecretKey key;
  key.keyId = bytes.substr(kPart, kKeyIdSize);
  key.secretKey = bytes.substr(kPart + kKeyIdSize, kEd25519SecretKeySize);
  const std::string_view stored(bytes.data() + kPart + kKeyIdSize + kEd25519SecretKeySize, kChecksumSize);
  // minisign leaves the check empty in a key without a password.
  const bool unchecked = bytes.compare(2, 2, kKdfNone) == 0 && stored == std::string(kChecksumSize, '\0');
  // With a wrong password the XOR yields garbage, and that shows only here as a check mismatch.
  // The message is therefore chosen by the kdf tag.
  if (!unchecked && SecretChecksum(key.keyId, key.secretKey) != stored)
    Refuse(name, bytes.compare(2, 2, kKdfScrypt) == 0 ? "wrong password for the secret key"
                                                      : "the secret key is damaged");
  return key;
}

std::string FormatMinisignSecretKey(const MinisignSecretKey& key, std::optional<std::string_view> password,
                                    std::uint64_t opsLimit, std::uint64_t memLimit) {
  // This writes the layout that SecretKeyBytes reads: "Ed", then "Sc" or two zero bytes, then
  // "B2".
  std::string bytes =
      std::string(kAlgorithm) + std::string(password ? kKdfScrypt : kKdfNone) + std::string(kChecksum);
  WipeOnExit wipe(bytes);
  // Without a password the salt and both limits are written as zero, and the check as zero bytes,
  // which ParseMinisignSecretKey accepts as unchecked.
  const std::string salt = password ? RandomBytes(kScryptSaltSize) : std::string(kScryptSaltSize, '\0');
  const std::uint64_t ops = password ? opsLimit : 0, mem = password ? memLimit : 0;
  bytes += salt + StoreLe64(ops) + StoreLe64(mem);
  // The encrypted part starts at this offset, with the key id, and runs kSecretPart bytes to the
  // end.
  const std::size_t part = bytes.size();
  bytes += key.keyId + key.secretKey;
  bytes += password ? SecretChecksum(key.keyId, key.secretKey) : std::string(kChecksumSize, '\0');
  if (password) {
    // The stream is made from the same salt, ops and mem that the header records, so reading with
    // this password reproduces it.
    std::string stream = ScryptKeyStream(*password, salt, ops, mem, kSecretPart);
    WipeOnExit wipeStream(stream);
    if (stream.empty())
      throw CommandError("The password cannot be applied to the secret key (out of memory).");
    XorInto(bytes, part, stream);
  }
  std::string text =
      std::string(kCommentPrefix) + "minisign encrypted secret key\n" + Base64Encode(bytes) + "\n";
  return text;
}

MinisignSecretKey NewMinisignKey() {
  Ed25519KeyPair pair = NewEd25519KeyPair();
  MinisignSecretKey key;
  // The key id is drawn at random, apart from the key itself.
  key.keyId = RandomBytes(kKeyIdSize);
  key.secretKey = pair.secretKey;
  // std::string assignment copied the secret into key, so the pair's copy can be wiped.
  Wipe(pair.secretKey);
  return key;
}

MinisignSignature ParseMinisignSignature(std::string_view text, const std::string& name) {
  // The size is checked before splitting, so an oversized file is refused without being scanned.
  if (text.size() > kSignatureFileLimit)
    Refuse(name, "the signature file is larger than " + std::to_string(kSignatureFileLimit) + " bytes");
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.size() < 4) Refuse(name, "the signature file is truncated");
  for (std::size_t i = 4; i < lines.size(); ++i)
    if (!lines[i].empty()) Refuse(name, "the signature file has lines after the global signature");
  if (lines[0].substr(0, kCommentPrefix.size()) != kCommentPrefix)
    Refuse(name, "not a minisign signature (no \"untrusted comment:\" line)");
  // The limit counts the comment after its prefix.
  if (lines[0].size() > kCommentPrefix.size() + kUntrustedCommentLimit)
    Refuse(name, "the untrusted comment is too long");
  MinisignSignature sig;
  const std::string bytes = DecodeLine(lines[1], kSignatureBytes, name, "the signature");
  // The tag decides the check in VerifyMinisignSignature: "ED" signs the BLAKE2b-512 hash and "Ed"
  // the whole file.
  if (bytes.compare(0, 2, kPrehashed) == 0)
    sig.prehashed = true;
  else if (bytes.compare(0, 2, kAlgorithm) == 0)
    sig.prehashed = false;
  else
    Refuse(name, "the signature's algorithm is not Ed25519");
  sig.keyId = bytes.substr(2, kKeyIdSize);
  sig.signature = bytes.substr(2 + kKeyIdSize);
  if (lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix)
    Refuse(name, "the signature file has no \"trusted comment:\" line");
  sig.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
  if (sig.trustedComment.size() > kTrustedCommentLimit) Refuse(name, "the trusted comment is too long");
  sig.globalSignature = DecodeLine(lines[3], kEd25519SignatureSize, name, "the global signature");
  return sig;
}

std::string FormatMinisignSignature(const MinisignSignature& sig, std::string_view untrustedComment) {
  // This writes the four lines that ParseMinisignSignature reads, with the tag chosen by
  // prehashed.
  return std::string(kCommentPrefix) + std::string(untrustedComment) + "\n" +
         Base64Encode(std::string(sig.prehashed ? kPrehashed : kAlgorithm) + sig.keyId + sig.signature) +
         "\n" + std::string(kTrustedPrefix) + sig.trustedComment + "\n" + Base64Encode(sig.globalSignature) +
         "\n";
}

MinisignSignature SignWithMinisignKey(std::string_view data, const MinisignSecretKey& key,
                                      std::string_view trustedComment) {
  MinisignSignature sig;
  sig.keyId = key.keyId;
  // This always signs the 64-byte BLAKE2b hash, which matches the default prehashed = true that
  // sig already holds.
  sig.signature = Ed25519Sign(Blake2b(data, 64), key.secretKey);
  sig.trustedComment = std::string(trustedComment);
  // The global signature binds the trusted comment to this file signature, so the comment cannot
  // be moved onto another signature.
  sig.globalSignature = Ed25519Sign(sig.signature + sig.trustedComment, key.secretKey);
  return sig;
}

bool VerifyMinisignSignature(const MinisignSignature& sig, const MinisignPublicKey& key,
                             std::string_view data) {
  // Both checks must hold. The second check runs only when the file signature holds against the
  // data in the form its tag names.
  const bool file = sig.prehashed ? Ed25519Verify(sig.signature, Blake2b(data, 64), key.key)
                                  : Ed25519Verify(sig.signature, data, key.key);
  return file && Ed25519Verify(sig.globalSignature, sig.signature + sig.trustedComment, key.key);
}

}  // namespace v5
