#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/errors.h"

namespace v5 {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw CommandError(what + " \"" + path + "\": " + std::strerror(err));
}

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

// Writes the file where it stands: longer before shorter, so a failure never leaves less than the
// new contents' length behind. Follows a symbolic link, even a dangling one (its target is made).
void WriteInPlace(const std::string& name, const std::string& target, const std::string& data) {
  Fd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) Fail("Cannot write file", name, errno);
  int err = WriteAll(fd.get(), data.data(), data.size());
  if (err == 0 && ::ftruncate(fd.get(), static_cast<off_t>(data.size())) != 0) err = errno;
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (::close(fd.release()) != 0 && err == 0) err = errno;
  if (err != 0) Fail("Cannot write file", name, err);
}

}  // namespace

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Bytes ReadWholeFile(const std::string& path) {
  std::uint64_t size = 0;
  Fd fd = OpenForReading(path, &size);
  Bytes data(size);
  data.resize(ReadUpTo(fd.get(), path, data.data(), data.size()));
  // A file that grew meanwhile: take the rest too.
  std::uint8_t chunk[65536];
  for (;;) {
    std::size_t n = ReadUpTo(fd.get(), path, chunk, sizeof chunk);
    data.insert(data.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  return data;
}

Bytes ReadFileHead(const std::string& path, std::size_t count, std::uint64_t* size) {
  Fd fd = OpenForReading(path, size);
  Bytes data(count);
  data.resize(ReadUpTo(fd.get(), path, data.data(), count));
  return data;
}

InputFile::InputFile(const std::string& path) : path_(path) {
  fd_ = OpenForReading(path, &size_).release();
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::Read(std::uint8_t* buffer, std::size_t count) {
  return ReadUpTo(fd_, path_, buffer, count);
}

std::string ReadSmallFile(const std::string& path, std::size_t maxSize) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    Fail("Cannot open file", path, errno);
  }
  if (!S_ISREG(st.st_mode)) Fail("Cannot read file", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  std::uint64_t size = 0;
  Bytes data = ReadFileHead(path, maxSize + 1, &size);
  if (size > maxSize || data.size() > maxSize) Fail("Cannot read file", path, EFBIG);
  return std::string(data.begin(), data.end());
}

void WriteFileAtomic(const std::string& path, const Bytes& data) {
  std::random_device rd;
  std::string tmp;
  Fd fd(-1);
  for (int attempt = 0; attempt < 16 && fd.get() < 0; ++attempt) {
    tmp = path + ".tmp" + std::to_string(rd() % 1000000);
    fd = Fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.get() < 0 && errno != EEXIST) Fail("Cannot create file", path, errno);
  }
  if (fd.get() < 0) Fail("Cannot create file", path, EEXIST);
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd.get(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::unlink(tmp.c_str());
      Fail("Cannot write file", path, err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    Fail("Cannot write file", path, err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    Fail("Cannot write file", path, err);
  }
}

void ReplaceFileContents(const std::string& path, const std::string& data) {
  std::string target = path;
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) {
      WriteInPlace(path, path, data);  // a dangling link: its target is made where it points
      return;
    }
    target = real;
    std::free(real);
  }
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode))
    Fail("Cannot write file", path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
  // A file made read-only stays as it is, although the rename alone would replace it.
  if (exists && ::access(target.c_str(), W_OK) != 0) Fail("Cannot write file", path, errno);

  std::random_device rd;
  std::string tmp;
  Fd fd(-1);
  for (int attempt = 0; attempt < 16; ++attempt) {
    tmp = target + ".tmp" + std::to_string(rd() % 1000000);
    fd = Fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() >= 0 || errno != EEXIST) break;
  }
  if (fd.get() < 0) {
    WriteInPlace(path, target, data);
    return;
  }
  int err = 0;
  if (exists) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
      (void)::fchown(fd.get(), old.st_uid, old.st_gid);  // allowed for root only; the mode still holds
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0) err = errno;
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

std::string ExtractFileName(const std::string& path) {
  auto pos = path.find_last_of('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string ExtractFilePath(const std::string& path) {
  auto pos = path.find_last_of('/');
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileExt(const std::string& path) {
  std::string name = ExtractFileName(path);
  auto pos = name.find_last_of('.');
  return pos == std::string::npos ? std::string() : name.substr(pos);
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

}  // namespace v5
