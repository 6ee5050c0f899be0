// Secrets and what keeps them: the protected form of a stored password, Base64, SHA-256, and the
// clearing of buffers that held a secret.
//
// The protected form of a stored password: an authenticated secret box under a key that only this
// user on this machine has. The key is a random one kept in the user's configuration folder
// ("$XDG_CONFIG_HOME/vandu5/", else "~/.config/vandu5/"; folder 0700, key file 0600, made on first
// use), mixed with the machine's id, so that a settings file carried to another computer or read by
// another user gives nothing back. The protected form is a fixed marker followed by Base64 text, so
// that it fits a settings file line.
//
// On Windows the system keeps the key: the data protection of the user's account, with the place's
// folder and machine id mixed in, so that the same rules hold there without a key file.
//
// A key file of this user that others could read (a copy, a restore from a backup, a umask of 0)
// is made private (0600) and used; the caller is told, so that the operator learns of it once.
// A key file that is not this user's regular file of the key's size is never used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace v5 {

// --- Clearing ---

// Secrets do not outlive their use: the bytes that held them are cleared in a way the compiler
// cannot leave out.
void Wipe(void* bytes, std::size_t size);
// A string, vector or array: every element it holds.
template <typename Buffer>
void Wipe(Buffer& b) {
  Wipe(b.data(), b.size() * sizeof(*b.data()));
}

template <typename T, std::size_t N>
void Wipe(T (&a)[N]) {
  Wipe(a, sizeof a);
}

template <typename T>
void Wipe(std::optional<T>& o) {
  if (o) Wipe(*o);
}

// Wipes a buffer however the scope that uses it ends.
template <typename Buffer>
class WipeOnExit {
 public:
  explicit WipeOnExit(Buffer& b) : b_(b) {}
  ~WipeOnExit() { Wipe(b_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  Buffer& b_;
};

// --- Base64 (the original alphabet, with padding) ---

std::string Base64Encode(std::string_view bytes);
// The bytes of `text`, or nothing unless all of it is Base64.
std::optional<std::string> Base64Decode(std::string_view text);

// --- SHA-256, as lower-case hex ---

std::string Sha256Hex(const std::vector<std::uint8_t>& data);

struct FileDigest {
  std::uint64_t size = 0;
  std::string sha256;
};

// SHA-256 over bytes given piece by piece: OpenSSL's libcrypto on Linux (with the processor's SHA
// instructions where it has them), the system's provider on Windows.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void Add(const void* bytes, std::size_t size);
  // The bytes given so far.
  std::uint64_t Size() const { return size_; }
  // The size and digest of all bytes given; nothing when the system could not make it. Ends the
  // stream: later calls give nothing.
  std::optional<FileDigest> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::uint64_t size_ = 0;
  bool failed_ = false;
};
// The size and hash of bytes held; nothing when the system could not make it.
std::optional<FileDigest> DigestOf(const std::vector<std::uint8_t>& data);
// The size and hash of a regular file's contents, read once; nothing when it cannot be read.
std::optional<FileDigest> DigestOfFile(const std::string& path);

// --- The stored password ---

// Each system protects in its own way and marks the result with a marker of its own: a value
// protected on the other system is still known as a protected one (and kept), but cannot be opened.
inline constexpr std::string_view kSecretBoxMarker = "v5box1:";   // Linux: a secret box under a key file
inline constexpr std::string_view kUserDataMarker = "v5dpapi1:";  // Windows: the user's data protection
// The marker of this system's protected form.
extern const std::string_view kProtectedMarker;

// Where the key lives and what it is bound to. SecretKeyPlace() gives this user's and machine's.
struct SecretKeyPlace {
  std::string folder;     // the key's folder, without a trailing separator
  std::string machineId;  // empty when the machine has none
};
SecretKeyPlace DefaultSecretKeyPlace();
// Full path of the key file in `folder`.
std::string SecretKeyFile(const std::string& folder);

// True when `stored` carries the marker (whether or not it can be opened).
bool IsProtectedSecret(std::string_view stored);

// The protected form of `plain`. Makes the key on first use. Throws CommandError naming the key file
// (or its folder) and the reason when the key can be neither read nor made. `keyMadePrivate`, when
// given, is set true when the key file was readable by others and has been made private.
std::string ProtectSecret(std::string_view plain, const SecretKeyPlace& place = DefaultSecretKeyPlace(),
                          bool* keyMadePrivate = nullptr);

// The plain text back, or nothing when it cannot be opened: no marker, damaged, another user's or
// another machine's, or no key yet (none is made here). `keyMadePrivate` as for ProtectSecret.
std::optional<std::string> OpenSecret(std::string_view stored,
                                      const SecretKeyPlace& place = DefaultSecretKeyPlace(),
                                      bool* keyMadePrivate = nullptr);

// The system's part of the protected form: the sealed box itself, as bytes. SealSecret throws as
// ProtectSecret does; UnsealSecret gives nothing as OpenSecret does.
std::string SealSecret(std::string_view plain, const SecretKeyPlace& place, bool* keyMadePrivate);
std::optional<std::string> UnsealSecret(std::string_view box, const SecretKeyPlace& place,
                                        bool* keyMadePrivate);

}  // namespace v5
