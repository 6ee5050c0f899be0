// The clock and the local time zone on Windows, through the C runtime as on POSIX systems (it reads
// TZ when set, else the system's zone).
#include <windows.h>

#include <cstdint>
#include <ctime>
#include <iterator>
#include <string_view>

#include "platform/datetime.h"
#include "platform/utf16_win.h"

namespace v5 {

namespace {

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar, and back: the C
// runtime's gmtime_s and _mkgmtime refuse moments before 1970.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

std::tm UtcTimeOf(std::time_t t) {
  const std::int64_t seconds = static_cast<std::int64_t>(t);
  const std::int64_t days = FloorDiv(seconds, 86400);
  const std::int64_t inDay = seconds - days * 86400;
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  std::tm utc{};
  utc.tm_year = static_cast<int>(y - 1900);
  utc.tm_mon = static_cast<int>(m - 1);
  utc.tm_mday = static_cast<int>(d);
  utc.tm_hour = static_cast<int>(inDay / 3600);
  utc.tm_min = static_cast<int>(inDay % 3600 / 60);
  utc.tm_sec = static_cast<int>(inDay % 60);
  utc.tm_wday = static_cast<int>(FloorDiv(days + 4, 7) * -7 + days + 4);
  utc.tm_yday = static_cast<int>(days - DaysFromCivil(y, 1, 1));
  return utc;
}

std::tm LocalTimeOf(std::time_t t) {
  std::tm local{};
  ::localtime_s(&local, &t);
  return local;
}

std::time_t TimeFromUtc(std::tm utc) {
  // Fields out of their range carry over, as timegm does.
  const std::int64_t month = utc.tm_mon;
  const std::int64_t year = 1900 + static_cast<std::int64_t>(utc.tm_year) + FloorDiv(month, 12);
  const unsigned m = static_cast<unsigned>(month - FloorDiv(month, 12) * 12) + 1;
  const std::int64_t days = DaysFromCivil(year, m, 1) + utc.tm_mday - 1;
  return static_cast<std::time_t>(days * 86400 + std::int64_t(utc.tm_hour) * 3600 +
                                  std::int64_t(utc.tm_min) * 60 + utc.tm_sec);
}

ClockReading ReadClock() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr std::uint64_t kTicksPerSecond = 10000000, kUnixEpochTicks = 116444736000000000;
  const std::uint64_t sinceEpoch = ticks - kUnixEpochTicks;
  return {static_cast<std::time_t>(sinceEpoch / kTicksPerSecond),
          static_cast<int>(sinceEpoch % kTicksPerSecond / 10000)};
}

std::string ShortDateOf(const CivilTime& t) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(t.year);
  st.wMonth = static_cast<WORD>(t.month);
  st.wDay = static_cast<WORD>(t.day);
  wchar_t buf[128];
  // Windows knows no dates before 1601: those show in the unambiguous form.
  const int n = t.year < 1601 ? 0
                              : ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf,
                                                  static_cast<int>(std::size(buf)), nullptr);
  if (n <= 1) return IsoDateOf(t);
  return Utf8Text(std::wstring_view(buf, static_cast<std::size_t>(n - 1)));
}

}  // namespace v5
