// Owners of files and the mask of new files' permission bits, for tests of what POSIX systems keep.
#pragma once

#include <string>

namespace v5::test {

// Whether the tests run as root (who may give files away and is not stopped by permissions).
bool RunningAsRoot();

// Gives the file to the unprivileged account 65534 (nobody); only root may. False when refused.
bool GiveToAnotherUser(const std::string& path);

// The umask set to `mask` while the object lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(unsigned mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  unsigned saved_;
};

}  // namespace v5::test
