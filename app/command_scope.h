// One operator command from its start to its end, however it ends: the busy flag, the window's
// command state, and the wait hook through which the command's network waits keep the window alive.
#pragma once

#include "frontend/services.h"
#include "base/wait_hook.h"

namespace v5 {

class CommandScope {
 public:
  CommandScope(Services& services, bool& busy)
      : services_(services), busy_(busy), hook_([&services] { services.KeepAlive(); }) {
    busy_ = true;
    services_.CommandStarted();
  }
  ~CommandScope() {
    busy_ = false;
    services_.CommandEnded();
  }
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  Services& services_;
  bool& busy_;
  ScopedWaitHook hook_;
};

}  // namespace v5
