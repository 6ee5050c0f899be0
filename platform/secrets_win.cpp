// Secrets on Windows: clearing through SecureZeroMemory, SHA-256 through BCrypt, and the stored
// password kept by the data protection of the user's account (DPAPI), so no key file exists here.
#include <windows.h>
// After <windows.h>, which they need.
#include <bcrypt.h>
#include <dpapi.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "base/errors.h"
#include "platform/secrets.h"
#include "platform/utf16_win.h"

namespace v5 {
namespace {

constexpr std::size_t kPadBlock = 16;  // hides the password's length within 16 bytes, as on Linux
constexpr std::size_t kDigestSize = 32;
constexpr std::size_t kLengthSize = 4;  // of the system's blob, little-endian, before it
constexpr std::size_t kFilePiece = 65536;
constexpr const char* kEntropyContext = "vandu5 settings password ";

// The machine's id that Windows makes at installation; empty when there is none.
std::string MachineId() {
  wchar_t guid[64];
  DWORD size = sizeof guid;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, guid, &size) != ERROR_SUCCESS)
    return {};
  return Utf8Text(guid);
}

// The user's roaming application data folder, where the settings live.
std::string ConfigFolder() {
  wchar_t buf[MAX_PATH + 1];
  const DWORD n = ::GetEnvironmentVariableW(L"APPDATA", buf, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return "vandu5";
  return Utf8Text(std::wstring_view(buf, n)) + "\\vandu5";
}

// What the protection is bound to besides the account: the machine and the folder, as a key
// file's folder and the machine id bind it on Linux.
std::string Entropy(const SecretKeyPlace& place) {
  return kEntropyContext + place.machineId + '\n' + place.folder;
}

DATA_BLOB Blob(const std::string& bytes) {
  return {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// What DPAPI hands back lives in its own allocation: cleared and freed however the scope ends.
struct LocalBlob {
  DATA_BLOB blob{};
  ~LocalBlob() {
    if (!blob.pbData) return;
    ::SecureZeroMemory(blob.pbData, blob.cbData);
    ::LocalFree(blob.pbData);
  }
};

// One SHA-256 computation through the system's provider.
class Sha256 {
 public:
  Sha256() {
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&alg_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      alg_ = nullptr;
      return;
    }
    if (!BCRYPT_SUCCESS(::BCryptCreateHash(alg_, &hash_, nullptr, 0, nullptr, 0, 0))) hash_ = nullptr;
  }
  ~Sha256() {
    if (hash_) ::BCryptDestroyHash(hash_);
    if (alg_) ::BCryptCloseAlgorithmProvider(alg_, 0);
  }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  bool Add(const void* bytes, std::size_t size) {
    return hash_ && BCRYPT_SUCCESS(::BCryptHashData(hash_, static_cast<PUCHAR>(const_cast<void*>(bytes)),
                                                    static_cast<ULONG>(size), 0));
  }
  // The digest as lower-case hex; empty when the system could not make it.
  std::string Hex() {
    std::array<UCHAR, kDigestSize> digest{};
    if (!hash_ || !BCRYPT_SUCCESS(::BCryptFinishHash(hash_, digest.data(), digest.size(), 0))) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (UCHAR b : digest) {
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    return hex;
  }

 private:
  BCRYPT_ALG_HANDLE alg_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

struct HandleCloser {
  void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

}  // namespace

const std::string_view kProtectedMarker = kUserDataMarker;

SecretKeyPlace DefaultSecretKeyPlace() {
  return {ConfigFolder(), MachineId()};
}

// No key file exists here, so none is ever made private: `keyMadePrivate` stays as it is.
std::string SealSecret(std::string_view plain, const SecretKeyPlace& place, bool*) {
  // Padded as on Linux (a 0x80 byte, then zeros to the block), so the length shows only by blocks.
  std::string padded(plain);
  WipeOnExit w1(padded);
  padded += '\x80';
  padded.resize((padded.size() + kPadBlock - 1) / kPadBlock * kPadBlock, '\0');
  const std::string entropy = Entropy(place);
  DATA_BLOB in = Blob(padded), extra = Blob(entropy);
  LocalBlob out;
  if (!::CryptProtectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
    throw CommandError("The password cannot be protected.");
  // The system's blob does not tell bytes added after it, so its length goes in front.
  std::string box(kLengthSize, '\0');
  for (std::size_t i = 0; i < kLengthSize; ++i) box[i] = static_cast<char>(out.blob.cbData >> (8 * i));
  return box.append(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
}

std::optional<std::string> UnsealSecret(std::string_view box, const SecretKeyPlace& place, bool*) {
  if (box.size() <= kLengthSize) return std::nullopt;
  std::size_t length = 0;
  for (std::size_t i = 0; i < kLengthSize; ++i)
    length |= std::size_t{static_cast<unsigned char>(box[i])} << (8 * i);
  if (length != box.size() - kLengthSize) return std::nullopt;
  const std::string sealed(box.substr(kLengthSize)), entropy = Entropy(place);
  DATA_BLOB in = Blob(sealed), extra = Blob(entropy);
  LocalBlob out;
  if (!::CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
    return std::nullopt;
  const std::string_view padded(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
  if (padded.empty() || padded.size() % kPadBlock != 0) return std::nullopt;
  const std::size_t mark = padded.find_last_not_of('\0');
  if (mark == std::string_view::npos || padded[mark] != '\x80' || padded.size() - mark > kPadBlock)
    return std::nullopt;
  return std::string(padded.substr(0, mark));
}

// --- Clearing ---

void Wipe(void* bytes, std::size_t size) {
  if (size) ::SecureZeroMemory(bytes, size);
}

// --- SHA-256 ---

struct Sha256Stream::State {
  Sha256 hash;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Add(const void* bytes, std::size_t size) {
  // BCrypt takes at most 4 GiB less one byte at a time.
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  while (!failed_ && size > 0) {
    const std::size_t piece = std::min<std::size_t>(size, 1u << 30);
    failed_ = !state_->hash.Add(p, piece);
    p += piece;
    size -= piece;
    size_ += piece;
  }
}

std::optional<FileDigest> Sha256Stream::Finish() {
  if (failed_) return std::nullopt;
  failed_ = true;
  FileDigest out{size_, state_->hash.Hex()};
  if (out.sha256.empty()) return std::nullopt;
  return out;
}

std::string Sha256Hex(const std::vector<std::uint8_t>& data) {
  Sha256 hash;
  hash.Add(data.data(), data.size());
  return hash.Hex();
}

std::optional<FileDigest> DigestOfFile(const std::string& path) {
  const std::optional<std::wstring> wide = WidePath(path);
  if (!wide) return std::nullopt;
  // Looked at before it is opened: folders and devices are no file to read.
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (!::GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &attributes) ||
      (attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return std::nullopt;
  const HANDLE h =
      ::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  const Handle file(h);
  // What was opened must be a file on a disk (not a pipe, console or other device that may wait).
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return std::nullopt;
  Sha256 hash;
  FileDigest out;
  std::vector<char> buf(kFilePiece);
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) return std::nullopt;
    if (n == 0) break;
    out.size += n;
    if (!hash.Add(buf.data(), n)) return std::nullopt;
  }
  out.sha256 = hash.Hex();
  if (out.sha256.empty()) return std::nullopt;
  return out;
}

}  // namespace v5
