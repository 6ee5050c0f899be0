// Broken-down UTC time of moments before and after 1970, and back.
#include "platform/datetime.h"

#include <gtest/gtest.h>

namespace v5 {
namespace {

TEST(UtcTime, MomentsBeforeAndAfter1970AndBack) {
  struct Case {
    std::time_t t;
    int year, month, day, hour, minute, second, weekday, yearDay;
  };
  const Case cases[] = {
      {0, 1970, 1, 1, 0, 0, 0, 4, 0},
      {-1, 1969, 12, 31, 23, 59, 59, 3, 364},
      {951782400, 2000, 2, 29, 0, 0, 0, 2, 59},
      {-2208988800, 1900, 1, 1, 0, 0, 0, 1, 0},
      {253402300799, 9999, 12, 31, 23, 59, 59, 5, 364},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const std::tm utc = UtcTimeOf(c.t);
    EXPECT_EQ(utc.tm_year + 1900, c.year);
    EXPECT_EQ(utc.tm_mon + 1, c.month);
    EXPECT_EQ(utc.tm_mday, c.day);
    EXPECT_EQ(utc.tm_hour, c.hour);
    EXPECT_EQ(utc.tm_min, c.minute);
    EXPECT_EQ(utc.tm_sec, c.second);
    EXPECT_EQ(utc.tm_wday, c.weekday);
    EXPECT_EQ(utc.tm_yday, c.yearDay);
    EXPECT_EQ(TimeFromUtc(utc), c.t);
  }
  // Fields beyond their range carry over: the 0th of the 14th month of 2000 is 31 January 2001.
  std::tm over{};
  over.tm_year = 100;
  over.tm_mon = 13;
  over.tm_mday = 0;
  over.tm_sec = -1;
  EXPECT_EQ(TimeFromUtc(over), std::time_t{980899200 - 1});
}

}  // namespace
}  // namespace v5
