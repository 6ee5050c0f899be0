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

// True when the calling thread has a hook that a wait may run now (not from inside the hook).
bool WaitHookActive();

// Milliseconds from now until `deadline`, 0 when it passed.
int RemainingMs(std::chrono::steady_clock::time_point deadline);

}  // namespace v5
