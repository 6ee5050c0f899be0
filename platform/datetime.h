// Moments as day counts since 30 December 1899 00:00 local time; the fraction is the time of day.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace v5 {

struct CivilTime {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Earliest and latest day counts a calendar shows (1 January 0001 .. 31 December 9999).
constexpr double kMinDayCount = -693593.0;
constexpr double kMaxDayCount = 2958466.0;  // exclusive

// Pure calendar arithmetic, no time zone: local civil time <-> day count.
double DayCountFromCivil(const CivilTime& t);
// Nothing for NaN, infinities and counts outside the calendar's range.
std::optional<CivilTime> CivilFromDayCount(double dayCount);

// The current local moment; correct across daylight-saving changes since the local civil time
// is taken from the system and only then turned into a count.
double NowDayCount();
// The system's part of NowDayCount: one reading of the clock, as seconds since 1970-01-01 UTC and
// the milliseconds past them.
struct ClockReading {
  std::time_t seconds = 0;
  int milliseconds = 0;
};
ClockReading ReadClock();

// Broken-down time of a moment: in UTC, and in the local time zone (TZ). TimeFromUtc is the inverse
// of UtcTimeOf; it normalises the fields it is given.
std::tm UtcTimeOf(std::time_t t);
std::tm LocalTimeOf(std::time_t t);
std::time_t TimeFromUtc(std::tm utc);

// The user's short date and long time formats (from the locale), applied to a day count.
// A count outside the calendar gives nothing. Both programs show dates through FormatShortDate:
// the user's LC_TIME (read at the first use), "2026-12-17" under the C locale; on Windows the
// user's short date format.
std::optional<std::string> FormatShortDate(double dayCount);
std::optional<std::string> FormatLongTime(double dayCount);
// The system's part of FormatShortDate.
std::string ShortDateOf(const CivilTime& t);
// A date as YYYY-MM-DD.
std::string IsoDateOf(const CivilTime& t);

}  // namespace v5
