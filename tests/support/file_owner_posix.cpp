/*
 * Wraps geteuid, chown and umask; umask returns the previous mask, which the constructor keeps for
 * the destructor to restore.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_owner.h"

namespace v5::test {

bool RunningAsRoot() {
  return ::geteuid() == 0;
}

bool GiveToAnotherUser(const std::string& path) {
  return ::chown(path.c_str(), 65534, 65534) == 0;
}

ScopedUmask::ScopedUmask(unsigned mask) : saved_(::umask(static_cast<mode_t>(mask))) {}

ScopedUmask::~ScopedUmask() {
  ::umask(static_cast<mode_t>(saved_));
}

}  // namespace v5::test
