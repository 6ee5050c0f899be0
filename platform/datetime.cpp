/*
 * Converts between calendar dates with times and day counts from 30 December 1899, and formats
 * them. DaysFromCivil and CivilFromDays map proleptic Gregorian dates to and from days since
 * 1970-01-01, and kEpochOffset moves those counts to the 1899 epoch. The time of day travels as a
 * fraction of 86400000 milliseconds. Each formatting function goes through CivilFromDayCount, so a
 * count outside the calendar gives nothing.
 */
#include "platform/datetime.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace v5 {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // The year is taken to start in March, so that February's leap day falls at its end; January and
  // February count in the previous year.
  y -= m <= 2;
  // This is floor division for negative years: y = -1 gives era -1, not 0.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // This gives the day within the March-based year: 1 March gives (0 + 2) / 5 + 0 = 0, and 1
  // January gives (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day number of 1970-01-01 counted from 0000-03-01, so that date returns 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// Day count 0 is 1899-12-30; this is its distance in days from 1970-01-01, a negative number.
const long long kEpochOffset = DaysFromCivil(1899, 12, 30);

std::optional<std::string> Format(double dayCount, const char* fmt) {
  auto t = CivilFromDayCount(dayCount);
  if (!t) return std::nullopt;
  std::tm tm{};
  tm.tm_year = t->year - 1900;
  tm.tm_mon = t->month - 1;
  tm.tm_mday = t->day;
  tm.tm_hour = t->hour;
  tm.tm_min = t->minute;
  tm.tm_sec = t->second;
  // Before 1970 the remainder is negative; adding 11 keeps it non-negative, and day 0 maps to 4.
  // For example, day -1 gives (-1 + 11) % 7 = 3.
  tm.tm_wday = static_cast<int>(((DaysFromCivil(t->year, t->month, t->day) % 7) + 11) %
                                7);  // 1970-01-01 was a Thursday
  tm.tm_isdst = -1;
  char buf[128];
  // strftime returns 0 when the text does not fit in 128 bytes, and the result is then an empty
  // string.
  std::size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

}  // namespace

double DayCountFromCivil(const CivilTime& t) {
  const double days = static_cast<double>(DaysFromCivil(t.year, t.month, t.day) - kEpochOffset);
  const double frac =
      (t.hour * 3600000.0 + t.minute * 60000.0 + t.second * 1000.0 + t.millisecond) / 86400000.0;
  // Before the epoch the integer part counts days backwards and the fraction still counts forwards.
  return days >= 0 ? days + frac : days - frac;
}

std::optional<CivilTime> CivilFromDayCount(double dayCount) {
  if (!std::isfinite(dayCount) || dayCount < kMinDayCount || dayCount >= kMaxDayCount) return std::nullopt;
  const double whole = std::trunc(dayCount);
  // The fraction's size is rounded to milliseconds, so -1.25 gives whole = -1 and ms = 21600000,
  // which is 06:00.
  long long ms = std::llround(std::fabs(dayCount - whole) * 86400000.0);
  long long days = static_cast<long long>(whole);
  if (ms >= 86400000LL) {  // rounding reached the next day
    ms -= 86400000LL;
    // The carry goes away from zero to match the sign rule: 0.99999999999 rounds to 86400000 ms
    // and becomes day 1 at 00:00.
    days += dayCount >= 0 ? 1 : -1;
  }
  CivilTime t;
  CivilFromDays(days + kEpochOffset, t.year, t.month, t.day);
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.millisecond = static_cast<int>(ms % 1000);
  return t;
}

double NowDayCount() {
  const ClockReading now = ReadClock();
  const std::tm local = LocalTimeOf(now.seconds);
  CivilTime t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,   local.tm_hour,
              local.tm_min,         local.tm_sec,     now.milliseconds};
  return DayCountFromCivil(t);
}

std::optional<std::string> FormatShortDate(double dayCount) {
  const auto t = CivilFromDayCount(dayCount);
  if (!t) return std::nullopt;
  return ShortDateOf(*t);
}

std::string IsoDateOf(const CivilTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}
std::optional<std::string> FormatLongTime(double dayCount) {
  return Format(dayCount, "%X");
}

}  // namespace v5
