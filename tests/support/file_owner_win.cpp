#include "support/file_owner.h"

namespace v5::test {

// Windows' files have no POSIX owner or umask: no test gives a file away, and the mask changes
// nothing.
bool RunningAsRoot() {
  return false;
}

bool GiveToAnotherUser(const std::string&) {
  return false;
}

ScopedUmask::ScopedUmask(unsigned mask) : saved_(mask) {}

ScopedUmask::~ScopedUmask() = default;

}  // namespace v5::test
