/*
 * Reads ru_maxrss from getrusage, which Linux reports in kilobytes.
 */
#include <sys/resource.h>

#include "support/peak_memory.h"

namespace v5::test {

long PeakKilobytes() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace v5::test
