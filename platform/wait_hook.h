// Waits that keep a window alive. A thread may install a hook that the socket layer runs at least
// every kWaitSliceMs while it waits, so that a window can paint and answer the desktop during a
// long network wait. Every thread has its own hook; a thread without one waits undisturbed.
#pragma once

#include <chrono>
#include <functional>

namespace v5 {

constexpr int kWaitSliceMs = 100;

using WaitHook = std::function<void()>;

// Installs `hook` for the calling thread while it lives; the hook it replaced comes back after.
class ScopedWaitHook {
 public:
  explicit ScopedWaitHook(WaitHook hook);
  ~ScopedWaitHook();
  ScopedWaitHook(const ScopedWaitHook&) = delete;
  ScopedWaitHook& operator=(const ScopedWaitHook&) = delete;

 private:
  WaitHook hook_;
  const WaitHook* previous_;
};

// Runs the calling thread's hook, if it has one. A wait inside the hook does not run it again.
void RunWaitHook();

// poll(2) for `events` on one descriptor until `deadline`, in slices of at most kWaitSliceMs with
// the thread's hook run between them. 1 when ready (`revents` tells what), 0 when the deadline
// passed, -1 on error (errno set). Time spent in the hook counts against the deadline, but the
// descriptor is always looked at once more after it.
int PollWaiting(int fd, short events, std::chrono::steady_clock::time_point deadline,
                short* revents = nullptr);

}  // namespace v5
