/*
 * Implements the signing primitives with libsodium: each function starts the library, checks the
 * sizes the algorithm fixes, then fills a std::string of the output size in place. The
 * static_asserts make the build fail if the header's sizes and libsodium's differ. A library that
 * cannot start or a wrong secret-key or BLAKE2b size throws CommandError; verification and scrypt
 * report failure as false or empty.
 */
#include <sodium.h>

#include "base/errors.h"
#include "platform/signing.h"

namespace v5 {
namespace {

// sodium_init returns 1 when the library is already started, which passes this check, so every
// entry point can call it.
void StartLibrary() {
  if (sodium_init() < 0) throw CommandError("The cryptography library cannot start.");
}

// Both overloads view a string's bytes as libsodium's unsigned bytes; the non-const one writes
// into the string's own buffer.
const unsigned char* U(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* U(std::string& s) {
  return reinterpret_cast<unsigned char*>(s.data());
}

static_assert(kEd25519PublicKeySize == crypto_sign_PUBLICKEYBYTES);
static_assert(kEd25519SecretKeySize == crypto_sign_SECRETKEYBYTES);
static_assert(kEd25519SignatureSize == crypto_sign_BYTES);
static_assert(kScryptSaltSize == crypto_pwhash_scryptsalsa208sha256_SALTBYTES);

}  // namespace

std::string Blake2b(std::string_view data, std::size_t size) {
  StartLibrary();
  if (size < crypto_generichash_BYTES_MIN || size > crypto_generichash_BYTES_MAX)
    throw CommandError("BLAKE2b: unsupported output size");
  std::string out(size, '\0');
  crypto_generichash(U(out), size, U(data), data.size(), nullptr, 0);
  return out;
}

Ed25519KeyPair NewEd25519KeyPair() {
  StartLibrary();
  Ed25519KeyPair k{std::string(kEd25519PublicKeySize, '\0'), std::string(kEd25519SecretKeySize, '\0')};
  crypto_sign_keypair(U(k.publicKey), U(k.secretKey));
  return k;
}

std::string Ed25519Sign(std::string_view message, std::string_view secretKey) {
  StartLibrary();
  if (secretKey.size() != kEd25519SecretKeySize) throw CommandError("Ed25519: bad secret key size");
  std::string sig(kEd25519SignatureSize, '\0');
  crypto_sign_detached(U(sig), nullptr, U(message), message.size(), U(secretKey));
  return sig;
}

bool Ed25519Verify(std::string_view signature, std::string_view message, std::string_view publicKey) {
  StartLibrary();
  if (signature.size() != kEd25519SignatureSize || publicKey.size() != kEd25519PublicKeySize) return false;
  return crypto_sign_verify_detached(U(signature), U(message), message.size(), U(publicKey)) == 0;
}

std::string ScryptKeyStream(std::string_view password, std::string_view salt, std::uint64_t opsLimit,
                            std::uint64_t memLimit, std::size_t size) {
  StartLibrary();
  // A salt of any other length gives an empty result before any work, just as a refusal by the
  // library does.
  if (salt.size() != kScryptSaltSize) return {};
  std::string out(size, '\0');
  if (crypto_pwhash_scryptsalsa208sha256(U(out), size, password.data(), password.size(), U(salt),
                                         static_cast<unsigned long long>(opsLimit),
                                         static_cast<std::size_t>(memLimit)) != 0) {
    // The buffer is cleared before the empty result is returned.
    sodium_memzero(out.data(), out.size());
    return {};
  }
  return out;
}

std::string RandomBytes(std::size_t size) {
  StartLibrary();
  std::string out(size, '\0');
  randombytes_buf(out.data(), size);
  return out;
}

}  // namespace v5
