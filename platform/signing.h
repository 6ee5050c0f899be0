// The primitives of signed files: Ed25519 signatures, BLAKE2b hashes, scrypt and random bytes,
// all from a well-kept library (libsodium), never from this program's own code. Byte strings are
// held in std::string; every size below is fixed by the algorithm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace v5 {

inline constexpr std::size_t kEd25519PublicKeySize = 32;
inline constexpr std::size_t kEd25519SecretKeySize = 64;  // the seed followed by the public key
inline constexpr std::size_t kEd25519SignatureSize = 64;

// BLAKE2b of `data` with an output of `size` bytes (16 to 64), without a key.
std::string Blake2b(std::string_view data, std::size_t size);

struct Ed25519KeyPair {
  std::string publicKey;  // kEd25519PublicKeySize bytes
  std::string secretKey;  // kEd25519SecretKeySize bytes; the caller wipes it
};
// A fresh key pair from the system's random source. Throws CommandError when the library cannot start.
Ed25519KeyPair NewEd25519KeyPair();
// The detached signature of `message`.
std::string Ed25519Sign(std::string_view message, std::string_view secretKey);
// True when `signature` is the key's signature of `message` (false for wrong sizes too).
bool Ed25519Verify(std::string_view signature, std::string_view message, std::string_view publicKey);

// `size` bytes of scrypt (Salsa20/8, SHA-256) of the password, with libsodium's limits of work and
// memory; nothing (an empty text) when the library refuses the limits or runs out of memory.
std::string ScryptKeyStream(std::string_view password, std::string_view salt, std::uint64_t opsLimit,
                            std::uint64_t memLimit, std::size_t size);
inline constexpr std::size_t kScryptSaltSize = 32;

// Bytes from the system's random source.
std::string RandomBytes(std::size_t size);

}  // namespace v5
