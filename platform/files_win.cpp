// The file layer on Windows. Names are UTF-8 with "/" as the separator, as everywhere in the
// program ("\" is taken too); they become UTF-16 here only, absolute ones with the long-path prefix.
// Errors are told by the C library's numbers (ENOENT, EEXIST, ...), which the rest of the program
// compares against, with their texts.
//
// What POSIX says with modes and owners: files and folders get the default security of the folder
// they are made in, which under the user's profile (%LOCALAPPDATA%, the program's folder of a
// portable copy) is private to the user; a file's bits are told as 0666, or 0444 when it is
// read-only, and only the owner's write bit of a mode is applied (as the read-only attribute).
#include <windows.h>
// after windows.h
#include <sddl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/outside_text.h"
#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/secrets.h"
#include "platform/system_error_win.h"
#include "platform/utf16_win.h"

namespace v5 {
namespace {

using file_parts::Fail;
using file_parts::FolderOf;
using file_parts::RandomTempSuffix;

int LastErrno() {
  return ErrnoOf(::GetLastError());
}

// The name for the W functions; nothing (EILSEQ) for a name that is not UTF-8.
std::optional<std::wstring> Wide(const std::string& path) {
  if (path.empty()) return std::wstring();
  return WidePath(path);
}

std::wstring WideOrFail(const std::string& what, const std::string& path) {
  std::optional<std::wstring> w = Wide(path);
  if (!w) Fail(what, path, EILSEQ);
  if (w->empty()) Fail(what, path, ENOENT);
  return *w;
}

// A name the system gave, in the program's form: UTF-8, "/" as the separator, no long-path prefix.
std::string ProgramName(std::wstring wide) {
  if (wide.starts_with(L"\\\\?\\UNC\\"))
    wide = L"\\\\" + wide.substr(8);
  else if (wide.starts_with(L"\\\\?\\"))
    wide = wide.substr(4);
  std::string name = Utf8Text(wide);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept : h_(o.release()) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      Close();
      h_ = o.release();
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  // 0 or the error of closing.
  int Close() {
    if (!valid()) return 0;
    const BOOL ok = ::CloseHandle(release());
    return ok ? 0 : LastErrno();
  }

 private:
  HANDLE h_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Handle Open(const std::wstring& name, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL,
            DWORD share = kShareAll) {
  return Handle(::CreateFileW(name.c_str(), access, share, nullptr, disposition, flags, nullptr));
}

Handle OpenForReading(const std::string& path, std::uint64_t* size) {
  const std::wstring name = WideOrFail("Cannot open file", path);
  Handle h = Open(name, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!h.valid()) Fail("Cannot open file", path, LastErrno());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info)) Fail("Cannot read file", path, LastErrno());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Fail("Cannot read file", path, EISDIR);
  if (size) *size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return h;
}

std::size_t ReadUpTo(HANDLE h, const std::string& path, std::uint8_t* buf, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(h, buf + done, want, &got, nullptr)) {
      if (::GetLastError() == ERROR_HANDLE_EOF || ::GetLastError() == ERROR_BROKEN_PIPE) break;
      Fail("Cannot read file", path, LastErrno());
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

int WriteAll(HANDLE h, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(h, p + done, want, &wrote, nullptr)) return LastErrno();
    if (wrote == 0) return EIO;
    done += wrote;
  }
  return 0;
}

int SetSize(HANDLE h, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) ? 0 : LastErrno();
}

int SeekTo(HANDLE h, std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(h, to, nullptr, FILE_BEGIN) ? 0 : LastErrno();
}

std::optional<std::uint64_t> SizeOf(HANDLE h) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(h, &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

// The attributes of the name itself (a link is not followed); nothing with the error otherwise.
std::optional<WIN32_FILE_ATTRIBUTE_DATA> AttributesOf(const std::string& path, int* error) {
  *error = 0;
  const std::optional<std::wstring> name = Wide(path);
  if (!name || name->empty()) {
    *error = name ? ENOENT : EILSEQ;
    return std::nullopt;
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(name->c_str(), GetFileExInfoStandard, &data)) {
    *error = LastErrno();
    return std::nullopt;
  }
  return data;
}

FileStatus StatusFrom(DWORD attributes, std::uint64_t size) {
  FileStatus status;
  status.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder : FileKind::Regular;
  // Files are the user's own: ownership is not told apart (see above).
  status.ownedByUser = true;
  status.size = status.kind == FileKind::Regular ? size : 0;
  return status;
}

FileStatus MissingOrError(int error) {
  FileStatus status;
  if (error != ENOENT && error != ENOTDIR) status.error = error;
  return status;
}

// Temporary files of writes (TempNameOf) are held open without sharing deletion while the write
// runs, so that a later write of the same target can remove leftovers of ended runs and cannot
// remove a file in use.

// Temporary files of writes in progress, for removal when Ctrl-C ends the program: by the handle
// while the write holds it (a name held without shared deletion cannot be deleted by name), else
// by the name.
struct PendingTemp {
  std::wstring name;
  HANDLE handle;
};
std::mutex g_pendingMutex;
std::vector<PendingTemp> g_pending;

void RegisterPending(const std::wstring& name, HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  g_pending.push_back({name, handle});
}

// The handle goes out of the list before it is closed, so that no removal uses a closed one.
int ClosePending(const std::wstring& name, Handle& handle) {
  {
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    for (PendingTemp& p : g_pending)
      if (p.name == name) p.handle = INVALID_HANDLE_VALUE;
  }
  return handle.Close();
}

void EndPending(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  std::erase_if(g_pending, [&](const PendingTemp& p) { return p.name == name; });
}

// Names in `folder` (files and folders), "." and ".." left out; UTF-8.
struct Entry {
  std::string name;
  DWORD attributes;
};
std::vector<Entry> ListEntries(const std::string& folder) {
  std::vector<Entry> entries;
  std::string base = folder.empty() ? std::string(".") : folder;
  if (base.back() != '/' && base.back() != '\\') base += '/';
  const std::optional<std::wstring> pattern = Wide(base + "*");
  if (!pattern) return entries;
  WIN32_FIND_DATAW found{};
  HANDLE find =
      ::FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring_view n = found.cFileName;
    if (n == L"." || n == L"..") continue;
    entries.push_back({Utf8Text(n), found.dwFileAttributes});
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return entries;
}

void RemoveLeftoverTempFiles(const std::string& path) {
  const std::string prefix = file_parts::TempPrefixOf(path);
  const std::string folder = FolderOf(path);
  for (const Entry& e : ListEntries(folder)) {
    if (!file_parts::IsTempName(e.name, prefix) || (e.attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    // A write in progress holds its file without sharing deletion: this fails for it.
    if (const auto w = Wide(folder + e.name)) ::DeleteFileW(w->c_str());
  }
}

// Replaces `to` by `from` and has the change on disk when it returns.
int MoveIntoPlace(const std::wstring& from, const std::wstring& to) {
  return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : LastErrno();
}

// The read-only attribute for a mode without the owner's write bit.
void ApplyMode(const std::wstring& name, unsigned mode) {
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  const DWORD wanted =
      (mode & 0200) ? (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)) : (attributes | FILE_ATTRIBUTE_READONLY);
  if (wanted != attributes) ::SetFileAttributesW(name.c_str(), wanted ? wanted : FILE_ATTRIBUTE_NORMAL);
}

// The lock that AppendLocked and FileLock take: one byte far beyond any content, since Windows'
// locks are mandatory and one over the content would stop readers.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0xFFFFFFF0;

bool LockExclusive(HANDLE h) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  return ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
}

void Unlock(HANDLE h) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  ::UnlockFileEx(h, 0, 1, 0, &at);
}

// Opens (creating when missing) a file for writing, never through a link: a reparse point at the
// name is refused (ELOOP) like O_NOFOLLOW.
Handle OpenNoFollow(const std::wstring& name, DWORD disposition, int* error) {
  Handle h = Open(name, GENERIC_READ | GENERIC_WRITE, disposition,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (!h.valid()) {
    *error = LastErrno();
    return h;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info)) {
    *error = LastErrno();
    return Handle();
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    *error = ELOOP;
    return Handle();
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    *error = EISDIR;
    return Handle();
  }
  *error = 0;
  return h;
}

std::string EnvironmentVariable(const wchar_t* name) {
  const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(name, value.data(), n);
  if (got == 0 || got >= n) return {};
  value.resize(got);
  return ProgramName(value);
}

bool IsAbsoluteName(const std::string& path) {
  return (path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\')) ||
         (path.size() >= 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\'));
}

}  // namespace

// The temporary file of a write, named after the target and registered for removal.
struct PendingFile::Temp {
  Handle handle;
  std::wstring name;
  bool placed = false;
  ~Temp() {
    ClosePending(name, handle);
    if (!placed && !name.empty()) ::DeleteFileW(name.c_str());
    EndPending(name);
  }
};

PendingFile::PendingFile(const std::string& path) : path_(path) {
  const std::wstring target = WideOrFail("Cannot create file", path);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  // Nothing but a regular file could be replaced at the end.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    Fail("Cannot create file", path, EISDIR);
  RemoveLeftoverTempFiles(path);
  auto temp = std::make_unique<Temp>();
  int err = EEXIST;
  for (int attempt = 0; attempt < 16 && err == EEXIST; ++attempt) {
    const std::wstring name =
        WideOrFail("Cannot create file", file_parts::TempNameOf(path, RandomTempSuffix()));
    // No deletion shared: a leftover sweep of another write cannot take it away meanwhile.
    temp->handle = Open(name, GENERIC_WRITE | DELETE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ);
    if (temp->handle.valid()) {
      temp->name = name;
      RegisterPending(name, temp->handle.get());
      err = 0;
    } else {
      err = LastErrno();
    }
  }
  if (err != 0) Fail("Cannot create file", path, err);
  temp_ = std::move(temp);
}

PendingFile::~PendingFile() = default;

void PendingFile::Commit(const Bytes& data, std::optional<unsigned> mode) {
  if (!temp_) throw CommandError("Cannot write file \"" + OutsideName(path_) + "\": already written");
  std::unique_ptr<Temp> temp = std::move(temp_);
  const std::wstring target = WideOrFail("Cannot write file", path_);
  int err = WriteAll(temp->handle.get(), data.data(), data.size());
  if (err == 0 && !::FlushFileBuffers(temp->handle.get())) err = LastErrno();
  // Closed before the move: the handle shares no deletion, which a rename needs.
  if (const int closed = ClosePending(temp->name, temp->handle); err == 0) err = closed;
  if (err != 0) Fail("Cannot write file", path_, err);
  const std::optional<unsigned> bits = mode ? mode : FileModeOf(path_);
  // A read-only file is replaced like any other (as a rename replaces it on POSIX).
  const DWORD old = ::GetFileAttributesW(target.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY))
    ::SetFileAttributesW(target.c_str(), old & ~DWORD(FILE_ATTRIBUTE_READONLY));
  err = MoveIntoPlace(temp->name, target);
  if (err != 0) {
    if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY))
      ::SetFileAttributesW(target.c_str(), old);
    Fail("Cannot write file", path_, err);
  }
  temp->placed = true;
  if (bits) ApplyMode(target, *bits);
}

void RemovePendingTempFiles() {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  for (const PendingTemp& p : g_pending) {
    // Gone when the handle closes, at the latest when the program ends.
    FILE_DISPOSITION_INFO remove{TRUE};
    if (p.handle == INVALID_HANDLE_VALUE ||
        !::SetFileInformationByHandle(p.handle, FileDispositionInfo, &remove, sizeof remove))
      ::DeleteFileW(p.name.c_str());
  }
}

void UseNamedTempFiles(bool) {
  // Every temporary file has a name here.
}

bool FileExists(const std::string& path) {
  const FileStatus st = StatusOf(path);
  return st.kind == FileKind::Regular;
}

FileStatus StatusOf(const std::string& path) {
  const std::optional<std::wstring> name = Wide(path);
  if (!name || name->empty()) return MissingOrError(name ? ENOENT : EILSEQ);
  // Opened for its attributes only (links followed); folders need the backup flag to open at all.
  Handle h = Open(*name, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!h.valid()) return MissingOrError(LastErrno());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info)) return MissingOrError(LastErrno());
  return StatusFrom(info.dwFileAttributes, (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

FileStatus LinkStatusOf(const std::string& path) {
  int error = 0;
  const auto data = AttributesOf(path, &error);
  if (!data) return MissingOrError(error);
  FileStatus status =
      StatusFrom(data->dwFileAttributes, (std::uint64_t(data->nFileSizeHigh) << 32) | data->nFileSizeLow);
  if (data->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) status.kind = FileKind::Link;
  return status;
}

bool FolderExists(const std::string& path) {
  return !path.empty() && StatusOf(path).kind == FileKind::Folder;
}

int MakeFolder(const std::string& path) {
  const std::optional<std::wstring> name = Wide(path);
  if (!name) return EILSEQ;
  if (name->empty()) return ENOENT;
  return ::CreateDirectoryW(name->c_str(), nullptr) ? 0 : LastErrno();
}

std::vector<std::string> ListFileNames(const std::string& folder) {
  std::vector<std::string> names;
  const std::string prefix =
      folder.empty() || folder.back() == '/' || folder.back() == '\\' ? folder : folder + "/";
  for (const Entry& e : ListEntries(folder)) {
    if (e.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // A link counts when it leads to a file.
    if ((e.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && StatusOf(prefix + e.name).kind != FileKind::Regular)
      continue;
    names.push_back(e.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ExecutableFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return "./";
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    if (buffer.size() >= 32768) return "./";
    buffer.resize(buffer.size() * 2);
  }
  const std::string path = ProgramName(buffer);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string MakeTemporaryFolder(const std::string& prefix) {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) throw std::runtime_error("GetTempPathW failed");
  std::string base = ProgramName(std::wstring(buffer, n));
  if (base.empty() || base.back() != '/') base += '/';
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = base + prefix + RandomTempSuffix();
    const int err = MakeFolder(name);
    if (err == 0) return name;
    if (err != EEXIST) break;
  }
  throw std::runtime_error("no temporary folder could be made");
}

std::optional<FileFailure> AppendLocked(const std::string& path, const std::string& text) {
  const std::optional<std::wstring> name = Wide(path);
  if (!name || name->empty()) return FileFailure{"open", name ? ENOENT : EILSEQ};
  int error = 0;
  const Handle h = OpenNoFollow(*name, OPEN_ALWAYS, &error);
  if (!h.valid()) return FileFailure{"open", error};
  if (!LockExclusive(h.get())) return FileFailure{"lock", LastErrno()};
  struct Unlocked {
    HANDLE h;
    ~Unlocked() { Unlock(h); }
  } unlocked{h.get()};
  const std::optional<std::uint64_t> before = SizeOf(h.get());
  if (!before) return FileFailure{"read", LastErrno()};
  if (const int err = SeekTo(h.get(), *before); err != 0) return FileFailure{"write", err};
  // Appended whole under the lock; a piece that cannot be finished is taken off.
  if (const int err = WriteAll(h.get(), text.data(), text.size()); err != 0) {
    (void)SetSize(h.get(), *before);
    return FileFailure{"write", err};
  }
  return std::nullopt;
}

// A security descriptor that lets the current user alone at the file (no inherited entries), the
// counterpart of mode 0600; nothing when the user's SID cannot be learnt.
struct PrivateDescriptor {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PrivateDescriptor() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    LPWSTR sid = nullptr;
    if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
      ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr);
      ::LocalFree(sid);
    }
    ::CloseHandle(token);
  }
  ~PrivateDescriptor() { ::LocalFree(sd); }
};

std::optional<FileFailure> CreateNewFile(const std::string& path, const Bytes& data) {
  const std::optional<std::wstring> name = Wide(path);
  if (!name || name->empty()) return FileFailure{"create", name ? ENOENT : EILSEQ};
  if (::GetFileAttributesW(name->c_str()) != INVALID_FILE_ATTRIBUTES) return FileFailure{"create", EEXIST};
  // The new file is private to this user (a secret key may be written here).
  const PrivateDescriptor privateToUser;
  if (!privateToUser.sd) return FileFailure{"create", EACCES};
  SECURITY_ATTRIBUTES attributes{sizeof attributes, privateToUser.sd, FALSE};
  // Written under a hidden temporary name, flushed, then moved to the name without replacing: a
  // program ended during the write leaves nothing at the name.
  std::wstring tmp;
  Handle h;
  for (int attempt = 0; attempt < 16 && !h.valid(); ++attempt) {
    const std::optional<std::wstring> w = Wide(file_parts::HiddenTempNameOf(path, RandomTempSuffix()));
    if (!w) return FileFailure{"create", EILSEQ};
    tmp = *w;
    h = Handle(::CreateFileW(tmp.c_str(), GENERIC_WRITE, kShareAll, &attributes, CREATE_NEW,
                             FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!h.valid() && LastErrno() != EEXIST) return FileFailure{"create", LastErrno()};
  }
  if (!h.valid()) return FileFailure{"create", EEXIST};
  int err = WriteAll(h.get(), data.data(), data.size());
  if (err == 0 && !::FlushFileBuffers(h.get())) err = LastErrno();
  if (const int closed = h.Close(); err == 0) err = closed;
  if (err != 0) {
    ::DeleteFileW(tmp.c_str());
    return FileFailure{"write", err};
  }
  if (!::MoveFileExW(tmp.c_str(), name->c_str(), MOVEFILE_WRITE_THROUGH)) {
    err = LastErrno();
    ::DeleteFileW(tmp.c_str());
    return FileFailure{"create", err};
  }
  ::SetFileAttributesW(name->c_str(), FILE_ATTRIBUTE_NORMAL);
  return std::nullopt;
}

FileLock::FileLock(const std::string& path) {
  const std::optional<std::wstring> name = Wide(path);
  if (!name || name->empty()) return;
  Handle h = Open(*name, GENERIC_WRITE, OPEN_ALWAYS);
  if (h.valid() && LockExclusive(h.get())) handle_ = reinterpret_cast<std::intptr_t>(h.release());
}

FileLock::~FileLock() {
  if (!Held()) return;
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  Unlock(h);
  ::CloseHandle(h);
}

UserEnvironment CurrentUserEnvironment() {
  return {EnvironmentVariable(L"XDG_CONFIG_HOME"), EnvironmentVariable(L"USERPROFILE"),
          EnvironmentVariable(L"LOCALAPPDATA")};
}

std::optional<std::string> UserRecordFolder() {
  const std::string local = EnvironmentVariable(L"LOCALAPPDATA");
  if (!IsAbsoluteName(local)) return std::nullopt;
  return local + (local.back() == '/' ? "" : "/") + "vandu5";
}

InputFile::InputFile(const std::string& path) : path_(path) {
  handle_ = reinterpret_cast<std::intptr_t>(OpenForReading(path, &size_).release());
}

InputFile::~InputFile() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::size_t InputFile::Read(std::uint8_t* buffer, std::size_t count) {
  return ReadUpTo(reinterpret_cast<HANDLE>(handle_), path_, buffer, count);
}

void InputFile::Seek(std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN))
    Fail("Cannot read file", path_, LastErrno());
}

std::optional<unsigned> FileModeOf(const std::string& path) {
  const std::optional<std::wstring> name = Wide(path);
  if (!name || name->empty()) return std::nullopt;
  const DWORD attributes = ::GetFileAttributesW(name->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u;
}

namespace {

// Writes the file where it stands, for a folder in which no temporary file can be made; a write
// that fails puts the earlier contents back.
void WriteInPlace(const std::string& path, const std::wstring& target, const std::string& data) {
  int err = 0;
  Handle h = OpenNoFollow(target, OPEN_ALWAYS, &err);
  if (!h.valid()) Fail("Cannot write file", path, err);
  std::string earlier;  // may hold a password
  WipeOnExit wipeEarlier(earlier);
  const std::optional<std::uint64_t> size = SizeOf(h.get());
  if (!size) Fail("Cannot write file", path, LastErrno());
  earlier.resize(static_cast<std::size_t>(*size));
  try {
    earlier.resize(ReadUpTo(h.get(), path, reinterpret_cast<std::uint8_t*>(earlier.data()), earlier.size()));
  } catch (const FileError& e) {
    Fail("Cannot write file", path, e.error());
  }
  const auto overwrite = [&](const std::string& contents) {
    int e = SeekTo(h.get(), 0);
    if (e == 0) e = WriteAll(h.get(), contents.data(), contents.size());
    if (e == 0) e = SetSize(h.get(), contents.size());
    return e;
  };
  err = overwrite(data);
  if (err == 0 && !::FlushFileBuffers(h.get())) err = LastErrno();
  if (err != 0) {
    (void)overwrite(earlier);
    Fail("Cannot write file", path, err);
  }
  if (const int closed = h.Close(); closed != 0) Fail("Cannot write file", path, closed);
}

}  // namespace

void ReplaceFileContents(const std::string& path, const std::string& data, unsigned maxMode) {
  const std::wstring target = WideOrFail("Cannot write file", path);
  const DWORD old = ::GetFileAttributesW(target.c_str());
  const bool exists = old != INVALID_FILE_ATTRIBUTES;
  if (exists && (old & FILE_ATTRIBUTE_DIRECTORY)) Fail("Cannot write file", path, EISDIR);
  // A file made read-only stays as it is.
  if (exists && (old & FILE_ATTRIBUTE_READONLY)) Fail("Cannot write file", path, EACCES);

  std::wstring tmp;
  Handle h;
  int err = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    tmp = WideOrFail("Cannot write file", file_parts::ReplacementTempNameOf(path));
    h = Open(tmp, GENERIC_WRITE, CREATE_NEW);
    if (h.valid()) break;
    err = LastErrno();
    if (err != EEXIST) break;
  }
  if (!h.valid()) {
    WriteInPlace(path, target, data);
    return;
  }
  err = WriteAll(h.get(), data.data(), data.size());
  if (err == 0 && !::FlushFileBuffers(h.get())) err = LastErrno();
  if (const int closed = h.Close(); err == 0) err = closed;
  // The earlier file's attributes (hidden, archive) go with the new contents.
  if (err == 0 && exists) ::SetFileAttributesW(tmp.c_str(), old);
  if (err == 0) err = MoveIntoPlace(tmp, target);
  if (err != 0) {
    ::DeleteFileW(tmp.c_str());
    Fail("Cannot write file", path, err);
  }
  if (!exists && !(maxMode & 0200)) ApplyMode(target, maxMode);
}

void ReportFileSizeLimitAsWriteError() {
  // Windows has no file-size limit of a process.
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || IsAbsoluteName(path) || path[0] == '/' || path[0] == '\\') return path;
  const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return path;
  std::wstring buffer(n, L'\0');
  const DWORD got = ::GetCurrentDirectoryW(n, buffer.data());
  if (got == 0 || got >= n) return path;
  buffer.resize(got);
  const std::string folder = ProgramName(buffer);
  std::string rest = path;
  while (rest.rfind("./", 0) == 0 || rest.rfind(".\\", 0) == 0) rest.erase(0, 2);
  return folder + (folder.back() == '/' ? "" : "/") + rest;
}

bool IsPathSeparator(char c) {
  return c == '/' || c == '\\' || c == ':';
}

}  // namespace v5
