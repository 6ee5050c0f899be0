/*
 * Protects a password on POSIX with libsodium. A random per-user key file, hashed together with
 * the machine's id, keys a secretbox over the padded password. SealSecret ensures the 0700 folder,
 * reads the key file or creates it atomically, derives the box key, pads the text and seals it
 * behind a random nonce. UnsealSecret only reads the key file, never creates one, and gives
 * nothing on any failure. Keys and padded text sit in buffers wiped on every exit. Wipe is
 * sodium_memzero, and SHA-256 runs through OpenSSL's EVP interface, including a file digest that
 * does not block on pipes.
 */
#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/errors.h"
#include "base/outside_text.h"
#include "platform/files.h"
#include "platform/secrets.h"

namespace v5 {
namespace {

// The key file must hold exactly this many bytes; ReadKeyFile rejects any other size.
constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
// sodium_pad rounds up to the next multiple of 16 and always adds at least one byte. A 5-byte
// password seals as 16 bytes, and a 16-byte one as 32.
constexpr std::size_t kPadBlock = 16;  // hides the password's length within 16 bytes
constexpr const char* kKeyContext = "vandu5 settings password ";

using Key = std::array<unsigned char, kKeySize>;

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  // The path goes through OutsideName, so a strange file name cannot break the message's line.
  throw CommandError(what + " \"" + OutsideName(path) + "\": " + std::strerror(err));
}

void InitSodium() {
  if (sodium_init() < 0) throw CommandError("The cryptography library cannot start.");
}

// The first readable, non-empty id wins, with trailing newlines, CRs and spaces stripped. At most
// 128 bytes are read, and the result is empty when neither file gives an id.
std::string MachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[128];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0) continue;
    std::string id(buf, static_cast<std::size_t>(n));
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
    if (!id.empty()) return id;
  }
  return {};
}

// Makes the folder and any missing parent with mode 0700; the folder itself must end up a
// directory of this user, readable by nobody else.
void EnsureFolder(const std::string& folder) {
  // Creates each prefix that ends before a '/', then the whole path. For "/home/u/.config/vandu5"
  // that is "/home", "/home/u", "/home/u/.config", then the folder. Starting at 1 skips the root
  // slash, and EEXIST for existing parts is ignored.
  for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos < folder.size() && folder[pos] != '/') continue;
    const std::string part = folder.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) Fail("Cannot create folder", part, errno);
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) Fail("Cannot create folder", folder, errno);
  if (!S_ISDIR(st.st_mode)) Fail("Cannot create folder", folder, ENOTDIR);
  // Owner and mode are checked only on the final folder; parents that already existed are used as
  // found.
  if (st.st_uid != ::geteuid()) Fail("Cannot use folder", folder, EPERM);
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    Fail("Cannot protect folder", folder, errno);
}

// Reads or writes the whole key with `io` (read or write); 0, or the system's error.
template <class Io>
int WholeKey(Io io, int fd, Key& key) {
  std::size_t done = 0;
  // Loops until every key byte has moved and retries on EINTR. An early end (0) gives EIO, since a
  // partial key is never usable.
  while (done < key.size()) {
    const ssize_t n = io(fd, key.data() + done, key.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

enum class KeyRead { Ok, Missing };

// Reads the key file; a file that is not this user's regular 32-byte file is an error. One that
// others could read is made private first, and `madePrivate` (when given) is set.
KeyRead ReadKeyFile(const std::string& path, Key& key, bool* madePrivate) {
  // O_NOFOLLOW refuses a symlink at the key's name, and the checks below use fstat on this
  // descriptor, so they describe the very file that is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return KeyRead::Missing;
    Fail("Cannot read key file", path, errno);
  }
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0)
    err = errno;
  else if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(kKeySize))
    err = EINVAL;
  else if (st.st_uid != ::geteuid())
    err = EPERM;
  else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)
    err = errno;
  else if ((st.st_mode & 044) != 0 && madePrivate)
    *madePrivate = true;
  if (err == 0)
    err = WholeKey([](int f, unsigned char* b, std::size_t n) { return ::read(f, b, n); }, fd, key);
  ::close(fd);
  if (err != 0) {
    // Any partly read key is cleared before the throw.
    sodium_memzero(key.data(), key.size());
    Fail("Cannot read key file", path, err);
  }
  return KeyRead::Ok;
}

// A new random key, written completely under a temporary name and then linked into place, so that
// two programs starting at once agree on one key and nobody ever reads half a key.
void MakeKeyFile(const std::string& path, Key& key) {
  randombytes_buf(key.data(), key.size());
  std::string tmp = path + ".XXXXXX";
  // mkstemp replaces the X's and creates the file exclusively, so no other program shares this
  // temporary name.
  int fd = ::mkstemp(tmp.data());  // mode 0600
  if (fd < 0) Fail("Cannot create key file", path, errno);
  int err = WholeKey([](int f, unsigned char* b, std::size_t n) { return ::write(f, b, n); }, fd, key);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  // link fails with EEXIST instead of replacing an existing file, so the first program to link
  // wins. The temporary name is then unlinked in every case.
  if (err == 0 && ::link(tmp.c_str(), path.c_str()) != 0) err = errno;
  ::unlink(tmp.c_str());
  if (err == EEXIST) {
    // The key just generated is discarded; the winner's key overwrites it.
    ReadKeyFile(path, key, nullptr);  // made by another program meanwhile, private
    return;
  }
  if (err != 0) {
    sodium_memzero(key.data(), key.size());
    Fail("Cannot create key file", path, err);
  }
}

// The box key: the file's key mixed with the machine's id.
void DeriveBoxKey(const Key& fileKey, const std::string& machineId, Key& boxKey) {
  // The machine id is the hashed message and the file key is the hash key. The same key file on
  // another machine therefore gives a different box key, and an empty id leaves only the context.
  const std::string message = kKeyContext + machineId;
  crypto_generichash(boxKey.data(), boxKey.size(), reinterpret_cast<const unsigned char*>(message.data()),
                     message.size(), fileKey.data(), fileKey.size());
}

}  // namespace

const std::string_view kProtectedMarker = kSecretBoxMarker;

SecretKeyPlace DefaultSecretKeyPlace() {
  return {ConfigHomeOf(CurrentUserEnvironment()) + "/vandu5", MachineId()};
}

std::string SealSecret(std::string_view plain, const SecretKeyPlace& place, bool* keyMadePrivate) {
  InitSodium();
  const std::string path = SecretKeyFile(place.folder);
  Key fileKey{}, boxKey{};
  // Declared right after the keys, so both are wiped on every exit, including the throws below.
  WipeOnExit w1(fileKey), w2(boxKey);
  EnsureFolder(place.folder);
  if (ReadKeyFile(path, fileKey, keyMadePrivate) == KeyRead::Missing) MakeKeyFile(path, fileKey);
  DeriveBoxKey(fileKey, place.machineId, boxKey);

  std::vector<unsigned char> padded(plain.begin(), plain.end());
  // Leaves kPadBlock bytes of room. sodium_pad writes its marker and zeros there and reports the
  // padded length.
  padded.resize(plain.size() + kPadBlock);
  WipeOnExit w3(padded);
  std::size_t paddedLength = 0;
  if (sodium_pad(&paddedLength, padded.data(), plain.size(), kPadBlock, padded.size()) != 0)
    throw CommandError("The password cannot be protected.");

  // Layout: the nonce, then the MAC and ciphertext as crypto_secretbox_easy writes them.
  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + paddedLength, '\0');
  auto* b = reinterpret_cast<unsigned char*>(box.data());
  // A fresh random nonce for each seal, so sealing one password twice gives different text.
  randombytes_buf(b, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(b + crypto_secretbox_NONCEBYTES, padded.data(), paddedLength, b, boxKey.data());
  return box;
}

std::optional<std::string> UnsealSecret(std::string_view box, const SecretKeyPlace& place,
                                        bool* keyMadePrivate) {
  if (sodium_init() < 0) return std::nullopt;
  // The smallest sealed password is one pad block, so shorter boxes are refused before any key is
  // read. This also keeps the subtractions below from wrapping.
  if (box.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + kPadBlock) return std::nullopt;
  Key fileKey{}, boxKey{};
  WipeOnExit w1(fileKey), w2(boxKey);
  // A key file that exists but cannot be used gives nothing instead of an exception; a missing one
  // is never created here.
  try {
    if (ReadKeyFile(SecretKeyFile(place.folder), fileKey, keyMadePrivate) == KeyRead::Missing)
      return std::nullopt;
  } catch (const CommandError&) {
    return std::nullopt;
  }
  DeriveBoxKey(fileKey, place.machineId, boxKey);

  const auto* b = reinterpret_cast<const unsigned char*>(box.data());
  const std::size_t sealed = box.size() - crypto_secretbox_NONCEBYTES;
  std::vector<unsigned char> padded(sealed - crypto_secretbox_MACBYTES);
  WipeOnExit w3(padded);
  // The MAC is checked before any output; a wrong key (another user or machine) or a damaged box
  // fails here.
  if (crypto_secretbox_open_easy(padded.data(), b + crypto_secretbox_NONCEBYTES, sealed, b, boxKey.data()) !=
      0)
    return std::nullopt;
  std::size_t plainLength = 0;
  // A box whose plain text lacks valid padding gives nothing.
  if (sodium_unpad(&plainLength, padded.data(), padded.size(), kPadBlock) != 0) return std::nullopt;
  return std::string(padded.begin(), padded.begin() + static_cast<std::ptrdiff_t>(plainLength));
}

// --- Clearing ---

void Wipe(void* bytes, std::size_t size) {
  // A zero size skips the call, so an empty buffer's data pointer is never passed on.
  if (size) sodium_memzero(bytes, size);
}

// --- SHA-256 ---

struct Sha256Stream::State {
  EVP_MD_CTX* context = nullptr;
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  // When the context cannot be made or started, failed_ makes Add do nothing and Finish give
  // nothing.
  failed_ = !state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1;
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Add(const void* bytes, std::size_t size) {
  if (failed_ || size == 0) return;
  failed_ = EVP_DigestUpdate(state_->context, bytes, size) != 1;
  size_ += size;
}

std::optional<FileDigest> Sha256Stream::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A SHA-256 digest is 32 bytes, written below as 64 lower-case hex digits.
  const bool ok = !failed_ && EVP_DigestFinal_ex(state_->context, digest, &length) == 1 && length == 32;
  // The stream ends whatever the outcome; a second Finish gives nothing.
  failed_ = true;
  if (!ok) return std::nullopt;
  static const char kHex[] = "0123456789abcdef";
  FileDigest out{size_, std::string(64, '0')};
  for (unsigned int i = 0; i < length; ++i) {
    out.sha256[2 * i] = kHex[digest[i] >> 4];
    out.sha256[2 * i + 1] = kHex[digest[i] & 15];
  }
  return out;
}

std::string Sha256Hex(const std::vector<std::uint8_t>& data) {
  const std::optional<FileDigest> digest = DigestOf(data);
  // An empty string when the hash could not be made.
  return digest ? digest->sha256 : std::string();
}

std::optional<FileDigest> DigestOfFile(const std::string& path) {
  // Looked at before it is opened: opening a named pipe for reading waits for a writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Should it turn into a pipe meanwhile, the open still does not wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Checked again on the opened descriptor, so a file swapped after the stat is still refused
  // unless it is regular.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  Sha256Stream hash;
  std::vector<unsigned char> buf(1u << 20);
  while (ok) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // End of file (0) finishes the digest; a read error discards it.
      ok = n == 0;
      break;
    }
    hash.Add(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return hash.Finish();
}

}  // namespace v5
