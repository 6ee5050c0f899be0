#include "sim/server_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace v5::sim {
namespace {

// A stop ends a wait that has no end of its own, and every later sleep returns at once.
TEST(ServerThread, StopEndsAWaitWithoutTimeout) {
  std::atomic<bool> waiting{false};
  std::atomic<int> waits{0};
  bool sleptWhole = true;
  {
    ServerThread thread;
    thread.Start("test server", [&] {
      while (!thread.Stopping()) {
        WaitItem wake{thread.WakeHandle()};
        waiting = true;
        WaitAny(&wake, 1, -1);
        ++waits;
      }
      sleptWhole = thread.Sleep(60'000);
    });
    while (!waiting) std::this_thread::yield();
    thread.Stop();
    thread.Stop();  // a second stop does nothing
  }
  EXPECT_EQ(waits, 1);
  EXPECT_FALSE(sleptWhole);
}

}  // namespace
}  // namespace v5::sim
