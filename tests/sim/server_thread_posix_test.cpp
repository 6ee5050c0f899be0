#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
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
  bool ran = false;
  std::exception_ptr error;
  {
    ServerThread thread;
    try {
      thread.Start("test server", [&] { ran = true; });
    } catch (...) {
      error = std::current_exception();
    }
  }
  // The error is looked at only once descriptors are there again: a sanitizer's own checks of the
  // exception's type may need one.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  std::string what;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::runtime_error& e) {
    what = e.what();
  }
  EXPECT_EQ(what, std::string("test server: wake signal: ") + std::strerror(EMFILE));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace v5::sim
