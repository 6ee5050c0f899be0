// How many processes wait for a lock of a file: lets a test hold a lock until its waiters queue.
#pragma once

#include <string>

namespace v5::test {

// The number of processes waiting for a lock on the file, as the system lists them; -1 when the file
// cannot be looked at.
int LockWaiters(const std::string& path);

}  // namespace v5::test
