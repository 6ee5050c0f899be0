// The file layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "base/errors.h"
#include "base/outside_text.h"
#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/secrets.h"

namespace v5 {
namespace {

using file_parts::Fail;
using file_parts::FolderOf;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = o.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

Fd OpenForReading(const std::string& path, std::uint64_t* size) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail("Cannot open file", path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Fail("Cannot read file", path, errno);
  if (S_ISDIR(st.st_mode)) Fail("Cannot read file", path, EISDIR);
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return Fd(fd.release());
}

std::size_t ReadUpTo(int fd, const std::string& path, std::uint8_t* buf, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, buf + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read file", path, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

int WriteAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// The file's whole contents from its start, or the error.
int ReadWhole(int fd, std::string& out) {
  out.clear();
  char buf[16384];
  for (;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// `data` as the file's whole contents: written from the start, then cut to its length.
int Overwrite(int fd, const std::string& data) {
  if (::lseek(fd, 0, SEEK_SET) < 0) return errno;
  int err = WriteAll(fd, data.data(), data.size());
  if (err == 0 && ::ftruncate(fd, static_cast<off_t>(data.size())) != 0) err = errno;
  return err;
}

// Whether the new contents surely fit: within the process's file-size limit, and with the disk's
// room for them claimed (where the file system can claim it). 0 or the error that a write would meet.
int ClaimRoom(int fd, std::size_t size) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
    return EFBIG;
  if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    return errno;
  return 0;
}

// Writes the file where it stands, for a folder in which no temporary file can be made. Nothing of
// the earlier contents changes before the room for the new ones is sure (a full disk or the size
// limit fails the write with the file untouched), and a write that fails all the same puts the
// earlier contents back. `target` is never a link (it has been resolved); one put there meanwhile
// is not followed.
void WriteInPlace(const std::string& name, const std::string& target, const std::string& data,
                  unsigned maxMode) {
  Fd fd(::open(target.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666 & maxMode));
  if (fd.get() < 0) Fail("Cannot write file", name, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Fail("Cannot write file", name, errno);
  if (!S_ISREG(st.st_mode)) Fail("Cannot write file", name, EINVAL);
  if ((st.st_mode & 07777 & ~maxMode) != 0 && ::fchmod(fd.get(), st.st_mode & 07777 & maxMode) != 0)
    Fail("Cannot write file", name, errno);
  std::string earlier;  // may hold a password
  WipeOnExit wipeEarlier(earlier);
  int err = ClaimRoom(fd.get(), data.size());
  if (err == 0) err = ReadWhole(fd.get(), earlier);
  if (err != 0) Fail("Cannot write file", name, err);
  err = Overwrite(fd.get(), data);
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (err != 0) {
    (void)Overwrite(fd.get(), earlier);
    Fail("Cannot write file", name, err);
  }
  if (::close(fd.release()) != 0) Fail("Cannot write file", name, errno);
}

// The file that a write of `path` goes to: `path` itself when it is no symbolic link, else the file
// its links lead to, when every link on the way and that file belong to the user running the
// program. Fails with EPERM for another user's link or file and with ENOENT for a dangling link.
std::string OwnLinkTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  const uid_t me = ::geteuid();
  std::string at = path;
  for (int hops = 0; S_ISLNK(st.st_mode); ++hops) {
    if (st.st_uid != me) Fail("Cannot write file", path, EPERM);
    if (hops == 40) Fail("Cannot write file", path, ELOOP);
    char to[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), to, sizeof to);
    if (n < 0) Fail("Cannot write file", path, errno);
    if (n == 0 || static_cast<std::size_t>(n) == sizeof to)
      Fail("Cannot write file", path, n == 0 ? ENOENT : ENAMETOOLONG);
    const std::string next(to, static_cast<std::size_t>(n));
    at = next.front() == '/' ? next : ExtractFilePath(at) + next;
    if (::lstat(at.c_str(), &st) != 0) Fail("Cannot write file", path, errno);  // ENOENT: dangling
  }
  if (st.st_uid != me) Fail("Cannot write file", path, EPERM);
  char* real = ::realpath(at.c_str(), nullptr);
  if (!real) Fail("Cannot write file", path, errno);
  std::string target = real;
  std::free(real);
  return target;
}

// Temporary files (TempNameOf): while a write runs its file is locked (flock), so a later write of
// the same target tells a leftover of an ended run from a write in progress.

// Named temporary files of writes in progress, for removal from a signal handler: a slot's path is
// written only while the slot is claimed and read only while it is marked named.
constexpr int kSlotFree = 0, kSlotClaimed = 1, kSlotNamed = 2;
struct PendingSlot {
  std::atomic<int> state{kSlotFree};
  char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);
PendingSlot g_pending[16];
std::atomic<bool> g_namedOnly{false};

// Claims a slot for `name`; nothing when all are taken or the name does not fit (such a file is
// still removed at the next write of its target).
PendingSlot* RegisterPending(const std::string& name) {
  if (name.size() >= PATH_MAX) return nullptr;
  for (PendingSlot& slot : g_pending) {
    int expected = kSlotFree;
    if (!slot.state.compare_exchange_strong(expected, kSlotClaimed)) continue;
    std::memcpy(slot.path, name.c_str(), name.size() + 1);
    slot.state.store(kSlotNamed);
    return &slot;
  }
  return nullptr;
}

void EndPending(PendingSlot* slot) {
  if (slot) slot->state.store(kSlotFree);
}

void RemoveTempFilesAndEnd(int sig) {
  RemovePendingTempFiles();
  // SA_RESETHAND has restored the default action; it ends the program once this handler returns.
  ::raise(sig);
}

// Only where the program has the default action (looked at for every write, as the program may
// have set it back): a handler of its own is expected to call RemovePendingTempFiles itself, and an
// ignored signal stays ignored.
void InstallTempFileCleanup() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = RemoveTempFilesAndEnd;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &sa, nullptr);
  }
}

// Blocks SIGINT, SIGTERM and SIGHUP for its lifetime: a temporary file is created and registered
// with none of them in between.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~CleanupSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

unsigned CurrentUmask() {
  // Read without changing it where the system tells it; setting it back and forth races with
  // other threads that create files.
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return mask & 0777u;
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return static_cast<unsigned>(mask) & 0777u;
}

// Temporary files of `path` that no running write holds: left by a run that ended too hard to
// remove them.
void RemoveLeftoverTempFiles(const std::string& path) {
  const std::string prefix = file_parts::TempPrefixOf(path);
  DIR* dir = ::opendir(FolderOf(path).c_str());
  if (!dir) return;
  const int dfd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    if (!file_parts::IsTempName(e->d_name, prefix)) continue;
    Fd fd(::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlinkat(dfd, e->d_name, 0);
  }
  ::closedir(dir);
}

void WriteAll(int fd, const std::string& path, const Bytes& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write file", path, errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

// The content in place, with its final bits, on disk.
void Finish(int fd, const std::string& path, const Bytes& data, unsigned bits) {
  WriteAll(fd, path, data);
  if (::fchmod(fd, bits) != 0 || ::fsync(fd) != 0) Fail("Cannot write file", path, errno);
}

// A temporary file of the write in progress: removed however the write ends, unless it was
// renamed into place.
class TempName {
 public:
  explicit TempName(std::string name) : name_(std::move(name)), slot_(RegisterPending(name_)) {}
  ~TempName() {
    if (!placed_) ::unlink(name_.c_str());
    EndPending(slot_);
  }
  TempName(const TempName&) = delete;
  TempName& operator=(const TempName&) = delete;
  const std::string& Name() const { return name_; }
  void RenameTo(const std::string& path) {
    if (::rename(name_.c_str(), path.c_str()) != 0) Fail("Cannot write file", path, errno);
    placed_ = true;
  }

 private:
  std::string name_;
  PendingSlot* slot_;
  bool placed_ = false;
};

}  // namespace

// The temporary file of a write: without a name where the file system allows (it gets one only for
// the moment of the final rename), else named after the target and registered for removal.
struct PendingFile::Temp {
  Fd fd{-1};
  std::optional<TempName> name;  // nothing for a file without a name
};

namespace {

// A file without a name in the target's folder; nothing where the file system cannot make one.
std::unique_ptr<PendingFile::Temp> OpenUnnamedTemp(const std::string& path) {
  Fd fd(::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (fd.get() < 0) return nullptr;
  ::flock(fd.get(), LOCK_EX);
  auto temp = std::make_unique<PendingFile::Temp>();
  temp->fd = std::move(fd);
  return temp;
}

std::unique_ptr<PendingFile::Temp> OpenNamedTemp(const std::string& path) {
  InstallTempFileCleanup();
  auto temp = std::make_unique<PendingFile::Temp>();
  {
    CleanupSignalsHeld held;
    std::string name = file_parts::TempNameOf(path, "XXXXXX");
    temp->fd = Fd(::mkostemp(name.data(), O_CLOEXEC));
    if (temp->fd.get() < 0) Fail("Cannot create file", path, errno);
    temp->name.emplace(name);
  }
  ::flock(temp->fd.get(), LOCK_EX);
  return temp;
}

// Gives the file without a name a temporary one; false when this system cannot (no /proc, or
// links not allowed here).
bool NameUnnamedTemp(PendingFile::Temp& temp, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(temp.fd.get());
  for (int attempt = 0; attempt < 16; ++attempt) {
    CleanupSignalsHeld held;
    const std::string name = file_parts::TempNameOf(path, file_parts::RandomTempSuffix());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    temp.name.emplace(name);
    return true;
  }
  return false;
}

}  // namespace

PendingFile::PendingFile(const std::string& path) : path_(path) {
  struct stat st {};
  // Nothing but a regular file could be replaced by the rename at the end.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Fail("Cannot create file", path, EISDIR);
  RemoveLeftoverTempFiles(path);
  if (!g_namedOnly) temp_ = OpenUnnamedTemp(path);
  if (!temp_) temp_ = OpenNamedTemp(path);
}

PendingFile::~PendingFile() = default;

void PendingFile::Commit(const Bytes& data, std::optional<unsigned> mode) {
  if (!temp_) throw CommandError("Cannot write file \"" + OutsideName(path_) + "\": already written");
  const unsigned bits = mode ? *mode & 0777u : FileModeOf(path_).value_or(0666u & ~CurrentUmask());
  std::unique_ptr<Temp> temp = std::move(temp_);
  Finish(temp->fd.get(), path_, data, bits);
  // A file without a name that cannot be given one: the content goes through a named file after all.
  if (!temp->name && !NameUnnamedTemp(*temp, path_)) {
    temp = OpenNamedTemp(path_);
    Finish(temp->fd.get(), path_, data, bits);
  }
  temp->name->RenameTo(path_);
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

InputFile::InputFile(const std::string& path) : path_(path) {
  handle_ = OpenForReading(path, &size_).release();
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::size_t InputFile::Read(std::uint8_t* buffer, std::size_t count) {
  return ReadUpTo(static_cast<int>(handle_), path_, buffer, count);
}

void InputFile::Seek(std::uint64_t offset) {
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0)
    Fail("Cannot read file", path_, errno);
}

std::optional<unsigned> FileModeOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<unsigned>(st.st_mode) & 0777u;
}

void RemovePendingTempFiles() {
  for (PendingSlot& slot : g_pending)
    if (slot.state.load() == kSlotNamed) ::unlink(slot.path);
}

void UseNamedTempFiles(bool named) {
  g_namedOnly = named;
}

void ReplaceFileContents(const std::string& path, const std::string& data, unsigned maxMode) {
  maxMode &= 07777;
  const std::string target = OwnLinkTarget(path);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode))
    Fail("Cannot write file", path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
  // Another user's file is theirs, as their links are: root would otherwise replace it with its own.
  // Root's files are the system's, such as a shared settings file that every user may write.
  if (exists && old.st_uid != ::geteuid() && old.st_uid != 0) Fail("Cannot write file", path, EPERM);
  // A file made read-only stays as it is, although the rename alone would replace it.
  if (exists && ::access(target.c_str(), W_OK) != 0) Fail("Cannot write file", path, errno);

  std::string tmp;
  Fd fd(-1);
  for (int attempt = 0; attempt < 16; ++attempt) {
    tmp = file_parts::ReplacementTempNameOf(target);
    fd = Fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666 & maxMode));
    if (fd.get() >= 0 || errno != EEXIST) break;
  }
  if (fd.get() < 0) {
    WriteInPlace(path, target, data, maxMode);
    return;
  }
  int err = 0;
  if (exists) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
      (void)::fchown(fd.get(), old.st_uid, old.st_gid);  // allowed for root only; the mode still holds
    if (::fchmod(fd.get(), old.st_mode & maxMode) != 0) err = errno;
  }
  if (err == 0) err = WriteAll(fd.get(), data.data(), data.size());
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (::close(fd.release()) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    Fail("Cannot write file", path, err);
  }
}

void ReportFileSizeLimitAsWriteError() {
  std::signal(SIGXFSZ, SIG_IGN);
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char buf[4096];
  if (!::getcwd(buf, sizeof buf)) return path;
  std::string folder(buf);
  std::string rest = path;
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  return folder + (folder.back() == '/' ? "" : "/") + rest;
}

FileStatus StatOf(int rc, const struct stat& st) {
  FileStatus status;
  if (rc != 0) {
    if (errno != ENOENT) status.error = errno;
    return status;
  }
  status.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
                : S_ISDIR(st.st_mode) ? FileKind::Folder
                : S_ISLNK(st.st_mode) ? FileKind::Link
                                      : FileKind::Other;
  status.ownedByUser = st.st_uid == ::getuid();
  status.ownedBySystem = st.st_uid == 0;
  status.size = static_cast<std::uint64_t>(st.st_size);
  return status;
}

FileStatus StatusOf(const std::string& path) {
  struct stat st {};
  const int rc = ::stat(path.c_str(), &st);
  return StatOf(rc, st);
}

FileStatus LinkStatusOf(const std::string& path) {
  struct stat st {};
  const int rc = ::lstat(path.c_str(), &st);
  return StatOf(rc, st);
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int MakeFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
}

std::vector<std::string> ListFileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
  if (!dir) return names;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    struct stat st {};
    if (::stat((prefix + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ExecutableFolder() {
  char* real = ::realpath("/proc/self/exe", nullptr);
  if (!real) return "./";
  std::string path(real);
  std::free(real);
  return path.substr(0, path.rfind('/') + 1);
}

std::string MakeTemporaryFolder(const std::string& prefix) {
  std::string name = "/tmp/" + prefix + "XXXXXX";
  if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
  return name;
}

std::optional<FileFailure> AppendLocked(const std::string& path, const std::string& text) {
  // Without waiting: a FIFO would hold open() until a reader came.
  const Fd fd(
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    const int err = errno;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
      return FileFailure{"kind", 0};
    return FileFailure{"open", err};
  }
  struct stat before {};
  if (::fstat(fd.get(), &before) != 0) return FileFailure{"read", errno};
  if (!S_ISREG(before.st_mode)) return FileFailure{"kind", 0};
  if (::flock(fd.get(), LOCK_EX) != 0) return FileFailure{"lock", errno};
  if (::fstat(fd.get(), &before) != 0) return FileFailure{"read", errno};
  // One write: appended whole under the lock. Should the system take only part of it (a full
  // disk), the rest follows still under the lock, and a piece that cannot be finished is taken off.
  if (const int err = WriteAll(fd.get(), text.data(), text.size()); err != 0) {
    [[maybe_unused]] const int rc = ::ftruncate(fd.get(), before.st_size);
    return FileFailure{"write", err};
  }
  return std::nullopt;
}

namespace {

// The data in a file without a name, or a hidden named one when the file system cannot make that,
// flushed and linked to `path`.
std::optional<FileFailure> LinkNewFile(const std::string& path, const Bytes& data, bool named) {
  std::unique_ptr<PendingFile::Temp> temp;
  if (!named) temp = OpenUnnamedTemp(path);
  if (!temp) {
    InstallTempFileCleanup();
    temp = std::make_unique<PendingFile::Temp>();
    CleanupSignalsHeld held;
    std::string name = file_parts::HiddenTempNameOf(path, "XXXXXX");
    temp->fd = Fd(::mkostemp(name.data(), O_CLOEXEC));
    if (temp->fd.get() < 0) return FileFailure{"create", errno};
    temp->name.emplace(name);
  }
  int err = WriteAll(temp->fd.get(), reinterpret_cast<const char*>(data.data()), data.size());
  if (err == 0 && (::fchmod(temp->fd.get(), 0600) != 0 || ::fsync(temp->fd.get()) != 0)) err = errno;
  if (err != 0) return FileFailure{"write", err};
  // link() never replaces: a name taken meanwhile fails with EEXIST. The temporary name goes with
  // the TempName.
  if (temp->name) {
    if (::link(temp->name->Name().c_str(), path.c_str()) != 0) return FileFailure{"create", errno};
  } else {
    const std::string self = "/proc/self/fd/" + std::to_string(temp->fd.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) return FileFailure{"create", EEXIST};
      // No /proc here: a named file after all.
      return LinkNewFile(path, data, true);
    }
  }
  // The folder's entry on disk too.
  if (const Fd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder.get() >= 0)
    ::fsync(folder.get());
  return std::nullopt;
}

}  // namespace

std::optional<FileFailure> CreateNewFile(const std::string& path, const Bytes& data) {
  // Where the name is taken already, no temporary file is made at all.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return FileFailure{"create", EEXIST};
  return LinkNewFile(path, data, g_namedOnly);
}

FileLock::FileLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX) != 0) {
    ::close(fd);
    return;
  }
  handle_ = fd;
}

FileLock::~FileLock() {
  if (handle_ < 0) return;
  const int fd = static_cast<int>(handle_);
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

std::optional<std::string> UserRecordFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  return RecordFolderFor(state ? state : "", CurrentUserEnvironment());
}

UserEnvironment CurrentUserEnvironment() {
  const auto variable = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  UserEnvironment user{variable("XDG_CONFIG_HOME"), variable("HOME"), {}};
  // getpwuid_r: runs over several devices look this up on several threads at once.
  passwd entry{};
  passwd* pw = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &pw) == 0 && pw && pw->pw_dir)
    user.accountHome = pw->pw_dir;
  return user;
}

bool IsPathSeparator(char c) {
  return c == '/';
}

}  // namespace v5
