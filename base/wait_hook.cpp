/*
 * Keeps the current hook for each thread as a pointer into the innermost ScopedWaitHook, and the
 * destructor puts back the outer one. Scopes must therefore end in reverse order.
 */
#include "base/wait_hook.h"

#include <algorithm>

namespace v5 {
namespace {

thread_local const WaitHook* tHook = nullptr;
thread_local bool tInHook = false;

}  // namespace

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
          .count();
  // Clamped to 2^30 ms so that the count always fits in an int.
  return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

ScopedWaitHook::ScopedWaitHook(WaitHook hook) : hook_(std::move(hook)), previous_(tHook) {
  tHook = &hook_;
}

ScopedWaitHook::~ScopedWaitHook() {
  tHook = previous_;
}

void RunWaitHook() {
  // tInHook stops a wait inside the hook from running the hook again, and Leave clears the flag
  // even if the hook throws.
  if (!tHook || !*tHook || tInHook) return;
  tInHook = true;
  struct Leave {
    ~Leave() { tInHook = false; }
  } leave;
  (*tHook)();
}

bool WaitHookActive() {
  return tHook && *tHook && !tInHook;
}

}  // namespace v5
