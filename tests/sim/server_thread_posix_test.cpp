#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "sim/server_thread.h"

namespace v5::sim {
namespace {

// With no descriptor left the server says so with the system's reason, and starts no thread.
TEST(ServerThread, ANoStartSaysTheSystemsReason) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::string what;
  bool ran = false;
  {
    ServerThread thread;
    try {
      thread.Start("test server", [&] { ran = true; });
    } catch (const std::runtime_error& e) {
      what = e.what();
    }
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(what, std::string("test server: wake signal: ") + std::strerror(EMFILE));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace v5::sim
