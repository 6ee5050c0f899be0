/*
 * Waits for SIGINT on a detached thread, started only when CatchInterrupts succeeds: the first
 * interrupt runs onFirst, the second runs onSecond, removes pending temporary files and ends the
 * process with status 130 through _Exit.
 */
#include "cli/interrupt.h"

#include <cstdlib>
#include <thread>

#include "platform/console.h"
#include "platform/files.h"

namespace v5::cli {

void HandleInterrupts(std::function<void()> onFirst, std::function<void()> onSecond) {
  if (!CatchInterrupts()) return;
  std::thread([onFirst = std::move(onFirst), onSecond = std::move(onSecond)] {
    for (int seen = 0;;) {
      if (!WaitForInterrupt()) return;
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
}

bool StopRequested() {
  return InterruptsSoFar() > 0;
}

}  // namespace v5::cli
