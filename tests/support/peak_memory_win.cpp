// <psapi.h> needs the types of <windows.h> before it.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include "support/peak_memory.h"

namespace v5::test {

long PeakKilobytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

}  // namespace v5::test
