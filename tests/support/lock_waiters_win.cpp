#include "support/lock_waiters.h"

namespace v5::test {

// Windows lists no waiters of a lock.
int LockWaiters(const std::string&) {
  return -1;
}

}  // namespace v5::test
