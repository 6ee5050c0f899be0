// The primitives of signed files on Windows: libgcrypt (Debian's MinGW build, linked as its DLL, so
// that the library can be replaced beside the programs).
#include <gcrypt.h>

#include <cstdarg>
#include <cstring>
#include <mutex>

#include "base/errors.h"
#include "platform/secrets.h"
#include "platform/signing.h"

namespace v5 {
namespace {

// The library's own log lines ("NOTE: you should run 'diskperf -y' ..." while its random pool
// gathers) are not for the technician, and standard error is part of the program's output: they
// are dropped. Failures reach the caller as error codes.
void DropLibraryLog(void*, int, const char*, va_list) {}

void StartLibrary() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    gcry_set_log_handler(DropLibraryLog, nullptr);
    ok = gcry_check_version("1.9.0") != nullptr;
    if (ok) {
      gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
  });
  if (!ok) throw CommandError("The cryptography library cannot start.");
}

// Releases an S-expression however the scope ends.
struct Sexp {
  gcry_sexp_t s = nullptr;
  ~Sexp() { gcry_sexp_release(s); }
};

// The bytes of the named element's first value: "(q ...)" in a key, "(r ...)" in a signature.
std::string Element(gcry_sexp_t in, const char* name) {
  Sexp e;
  e.s = gcry_sexp_find_token(in, name, 0);
  if (!e.s) return {};
  std::size_t n = 0;
  const char* p = gcry_sexp_nth_data(e.s, 1, &n);
  return p ? std::string(p, n) : std::string();
}

// A value of `size` bytes: an MPI may have lost leading zero bytes, a point may carry the prefix 0x40.
std::string Fixed(std::string v, std::size_t size) {
  if (v.size() == size + 1 && static_cast<unsigned char>(v[0]) == 0x40) v.erase(0, 1);
  if (v.size() < size) v.insert(0, size - v.size(), '\0');
  return v.size() == size ? v : std::string();
}

}  // namespace

std::string Blake2b(std::string_view data, std::size_t size) {
  StartLibrary();
  int algo = 0;
  switch (size) {
    case 20:
      algo = GCRY_MD_BLAKE2B_160;
      break;
    case 32:
      algo = GCRY_MD_BLAKE2B_256;
      break;
    case 48:
      algo = GCRY_MD_BLAKE2B_384;
      break;
    case 64:
      algo = GCRY_MD_BLAKE2B_512;
      break;
    default:
      throw CommandError("BLAKE2b: unsupported output size");
  }
  std::string out(size, '\0');
  gcry_md_hash_buffer(algo, out.data(), data.data(), data.size());
  return out;
}

Ed25519KeyPair NewEd25519KeyPair() {
  StartLibrary();
  Sexp params, key;
  if (gcry_sexp_build(&params.s, nullptr, "(genkey (ecc (curve Ed25519) (flags eddsa)))") ||
      gcry_pk_genkey(&key.s, params.s))
    throw CommandError("Ed25519: no key pair could be made");
  std::string seed = Fixed(Element(key.s, "d"), 32), pub = Fixed(Element(key.s, "q"), kEd25519PublicKeySize);
  if (seed.empty() || pub.empty()) throw CommandError("Ed25519: no key pair could be made");
  Ed25519KeyPair k{pub, seed + pub};
  Wipe(seed);
  return k;
}

std::string Ed25519Sign(std::string_view message, std::string_view secretKey) {
  StartLibrary();
  if (secretKey.size() != kEd25519SecretKeySize) throw CommandError("Ed25519: bad secret key size");
  Sexp key, data, sig;
  const int seedSize = 32, pubSize = static_cast<int>(kEd25519PublicKeySize);
  if (gcry_sexp_build(&key.s, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (q %b) (d %b)))",
                      pubSize, secretKey.data() + seedSize, seedSize, secretKey.data()) ||
      gcry_sexp_build(&data.s, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                      static_cast<int>(message.size()), message.data()) ||
      gcry_pk_sign(&sig.s, data.s, key.s))
    throw CommandError("Ed25519: the signature could not be made");
  std::string r = Fixed(Element(sig.s, "r"), 32), s = Fixed(Element(sig.s, "s"), 32);
  if (r.empty() || s.empty()) throw CommandError("Ed25519: the signature could not be made");
  return r + s;
}

bool Ed25519Verify(std::string_view signature, std::string_view message, std::string_view publicKey) {
  StartLibrary();
  if (signature.size() != kEd25519SignatureSize || publicKey.size() != kEd25519PublicKeySize) return false;
  Sexp key, data, sig;
  if (gcry_sexp_build(&key.s, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                      static_cast<int>(publicKey.size()), publicKey.data()) ||
      gcry_sexp_build(&data.s, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                      static_cast<int>(message.size()), message.data()) ||
      gcry_sexp_build(&sig.s, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32,
                      signature.data() + 32))
    return false;
  return gcry_pk_verify(sig.s, data.s, key.s) == 0;
}

std::string ScryptKeyStream(std::string_view password, std::string_view salt, std::uint64_t opsLimit,
                            std::uint64_t memLimit, std::size_t size) {
  StartLibrary();
  if (salt.size() != kScryptSaltSize) return {};
  // libsodium's choice of N, r and p for these limits, so that both libraries derive the same stream.
  if (opsLimit < 32768) opsLimit = 32768;
  const std::uint64_t r = 8;
  unsigned logN = 1;
  std::uint64_t p = 1;
  const std::uint64_t maxN = opsLimit < memLimit / 32 ? opsLimit / (r * 4) : memLimit / (r * 128);
  for (; logN < 63; ++logN)
    if ((std::uint64_t{1} << logN) > maxN / 2) break;
  if (opsLimit >= memLimit / 32) {
    std::uint64_t maxrp = (opsLimit / 4) / (std::uint64_t{1} << logN);
    if (maxrp > 0x3fffffff) maxrp = 0x3fffffff;
    p = maxrp / r;
  }
  if (p == 0 || logN >= 40) return {};
  std::string out(size, '\0');
  // libgcrypt's scrypt takes N as its sub-algorithm and p as its iterations; r is 8.
  if (gcry_kdf_derive(password.data(), password.size(), GCRY_KDF_SCRYPT,
                      static_cast<int>(std::uint64_t{1} << logN), salt.data(), salt.size(),
                      static_cast<unsigned long>(p), size, out.data()) != 0) {
    Wipe(out);
    return {};
  }
  return out;
}

std::string RandomBytes(std::size_t size) {
  StartLibrary();
  std::string out(size, '\0');
  gcry_randomize(out.data(), size, GCRY_VERY_STRONG_RANDOM);
  return out;
}

}  // namespace v5
