// The clock and the local time zone on POSIX systems.
#include <sys/time.h>

#include <clocale>
#include <ctime>
#include <string_view>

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

std::string ShortDateOf(const CivilTime& t) {
  static const bool localeRead = [] {
    std::setlocale(LC_TIME, "");
    return true;
  }();
  (void)localeRead;
  // The C locale's "%x" (12/17/26) is no one's own format: it shows the unambiguous one.
  const std::string_view name = std::setlocale(LC_TIME, nullptr) ? std::setlocale(LC_TIME, nullptr) : "C";
  if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return IsoDateOf(t);
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_isdst = -1;
  char buf[128];
  const std::size_t n = std::strftime(buf, sizeof buf, "%x", &tm);
  return n ? std::string(buf, n) : IsoDateOf(t);
}

ClockReading ReadClock() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  return {tv.tv_sec, static_cast<int>(tv.tv_usec / 1000)};
}

}  // namespace v5
