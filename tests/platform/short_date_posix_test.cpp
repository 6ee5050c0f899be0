// The short date both programs show, under the C locale and under a user's locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/datetime.h"

namespace v5 {
namespace {

// Sets LC_TIME for one test and puts back what was there.
struct TimeLocale {
  explicit TimeLocale(const char* name) : before(std::setlocale(LC_TIME, nullptr)) {
    ok = std::setlocale(LC_TIME, name) != nullptr;
  }
  ~TimeLocale() { std::setlocale(LC_TIME, before.c_str()); }
  std::string before;
  bool ok = false;
};

// A moment late in the day: the date shown is still that day.
double Day(int y, int m, int d) {
  CivilTime t;
  t.year = y;
  t.month = m;
  t.day = d;
  t.hour = 23;
  t.minute = 59;
  return DayCountFromCivil(t);
}

TEST(ShortDate, TheCLocaleShowsYearMonthDay) {
  FormatShortDate(0);  // the user's LC_TIME is read at the first use: the test's own comes after
  for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
    TimeLocale c(name);
    if (!c.ok) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(FormatShortDate(Day(2026, 12, 17)), "2026-12-17");
    EXPECT_EQ(FormatShortDate(kMinDayCount), "0001-01-01");
    EXPECT_EQ(FormatShortDate(Day(9999, 12, 31)), "9999-12-31");
    EXPECT_EQ(FormatShortDate(kMaxDayCount), std::nullopt);
  }
}

TEST(ShortDate, AUsersLocaleShowsItsOwnFormat) {
  FormatShortDate(0);
  TimeLocale de("de_DE.UTF-8");
  if (!de.ok) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
  EXPECT_EQ(FormatShortDate(Day(2026, 12, 17)), "17.12.2026");
}

}  // namespace
}  // namespace v5
