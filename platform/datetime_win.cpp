// The clock and the local time zone on Windows, through the C runtime as on POSIX systems (it reads
// TZ when set, else the system's zone).
#include <windows.h>

#include <ctime>

#include "platform/datetime.h"

namespace v5 {

std::tm UtcTimeOf(std::time_t t) {
  std::tm utc{};
  ::gmtime_s(&utc, &t);
  return utc;
}

std::tm LocalTimeOf(std::time_t t) {
  std::tm local{};
  ::localtime_s(&local, &t);
  return local;
}

std::time_t TimeFromUtc(std::tm utc) {
  return ::_mkgmtime(&utc);
}

double NowDayCount() {
  // The seconds and the milliseconds of one reading of the clock.
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr std::uint64_t kTicksPerSecond = 10000000, kUnixEpochTicks = 116444736000000000;
  const std::uint64_t sinceEpoch = ticks - kUnixEpochTicks;
  const std::tm local = LocalTimeOf(static_cast<std::time_t>(sinceEpoch / kTicksPerSecond));
  CivilTime t{local.tm_year + 1900,
              local.tm_mon + 1,
              local.tm_mday,
              local.tm_hour,
              local.tm_min,
              local.tm_sec,
              static_cast<int>(sinceEpoch % kTicksPerSecond / 10000)};
  return DayCountFromCivil(t);
}

}  // namespace v5
