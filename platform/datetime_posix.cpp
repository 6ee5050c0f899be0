// The clock and the local time zone on POSIX systems.
#include <sys/time.h>

#include <ctime>

#include "platform/datetime.h"

namespace v5 {

std::tm UtcTimeOf(std::time_t t) {
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  return utc;
}

std::tm LocalTimeOf(std::time_t t) {
  std::tm local{};
  ::localtime_r(&t, &local);
  return local;
}

std::time_t TimeFromUtc(std::tm utc) {
  return ::timegm(&utc);
}

double NowDayCount() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  const std::tm local = LocalTimeOf(tv.tv_sec);
  CivilTime t{local.tm_year + 1900,
              local.tm_mon + 1,
              local.tm_mday,
              local.tm_hour,
              local.tm_min,
              local.tm_sec,
              static_cast<int>(tv.tv_usec / 1000)};
  return DayCountFromCivil(t);
}

}  // namespace v5
