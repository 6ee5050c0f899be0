#include "cli/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/files.h"

namespace v5::cli {
namespace {

// Signals belong to the process, so this is the one state the whole program shares; the handler
// only counts and wakes the watcher.
std::atomic<int> interrupts{0};
int wakeFds[2] = {-1, -1};

void OnInterrupt(int) {
  const int saved = errno;
  interrupts.fetch_add(1);
  const char b = 0;
  [[maybe_unused]] auto n = ::write(wakeFds[1], &b, 1);
  errno = saved;
}

}  // namespace

void HandleInterrupts(std::function<void()> onFirst, std::function<void()> onSecond) {
  if (::pipe2(wakeFds, O_CLOEXEC) != 0) return;
  std::thread([onFirst = std::move(onFirst), onSecond = std::move(onSecond)] {
    for (int seen = 0;;) {
      char b;
      const ssize_t n = ::read(wakeFds[0], &b, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      if (++seen == 1) {
        onFirst();
      } else {
        onSecond();
        // Writes cut off here leave no named temporary file behind.
        RemovePendingTempFiles();
        std::_Exit(130);
      }
    }
  }).detach();
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  // Interrupted reads and writes carry on; waits in poll come back and wait again.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
}

bool StopRequested() {
  return interrupts.load() > 0;
}

}  // namespace v5::cli
