#include <sys/stat.h>

#include <fstream>

#include "support/lock_waiters.h"

namespace v5::test {

// Linux lists the waiters of a lock in /proc/locks with "->", by the file's inode.
int LockWaiters(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  int n = 0;
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) ++n;
  return n;
}

}  // namespace v5::test
