/*
 * Keeps a per-thread chain of wait hooks through ScopedWaitHook and runs the current one between
 * short poll slices. tInHook stops a wait made inside the hook from running the hook again.
 */
#include "platform/wait_hook.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace v5 {
namespace {

thread_local const WaitHook* tHook = nullptr;
thread_local bool tInHook = false;

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
          .count();
  // Past deadlines give 0, a poll that does not block; long waits are capped at 2^30 ms to fit
  // poll's int timeout.
  return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

}  // namespace

ScopedWaitHook::ScopedWaitHook(WaitHook hook) : hook_(std::move(hook)), previous_(tHook) {
  tHook = &hook_;
}

ScopedWaitHook::~ScopedWaitHook() {
  tHook = previous_;
}

void RunWaitHook() {
  if (!tHook || !*tHook || tInHook) return;
  tInHook = true;
  struct Leave {
    ~Leave() { tInHook = false; }
  } leave;
  (*tHook)();
}

int PollWaiting(int fd, short events, std::chrono::steady_clock::time_point deadline, short* revents) {
  for (;;) {
    const bool hooked = tHook && *tHook && !tInHook;
    const int left = RemainingMs(deadline);
    const int slice = hooked ? std::min(left, kWaitSliceMs) : left;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, slice);
    if (r < 0 && errno == EINTR) continue;
    if (revents) *revents = p.revents;
    // A zero result with time left only means the slice ended, so the hook runs and the loop polls
    // again.
    if (r != 0 || left <= slice) return r;
    RunWaitHook();
  }
}

}  // namespace v5
