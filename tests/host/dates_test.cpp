#include "host/base/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace host {
namespace {

TEST(Dates, DayNumbers) {
  EXPECT_EQ(day_number(1800, 12, 28), 1);
  EXPECT_EQ(day_number(2010, 6, 4), 76495);
  EXPECT_EQ(day_number(2000, 2, 29).value() - day_number(2000, 2, 28).value(), 1);
  EXPECT_EQ(day_number(2000, 3, 1).value() - day_number(2000, 2, 29).value(), 1);
  EXPECT_FALSE(day_number(1900, 2, 29));  // not a leap year
  EXPECT_FALSE(day_number(2010, 13, 1));
  EXPECT_FALSE(day_number(2010, 4, 31));
  CivilDate c = civil_date(76495);
  EXPECT_EQ(c.year, 2010);
  EXPECT_EQ(c.month, 6);
  EXPECT_EQ(c.day, 4);
}

TEST(Dates, TextForms) {
  EXPECT_EQ(parse_date("2010-06-04"), 76495);
  EXPECT_EQ(parse_date("04/06/2010"), 76495);
  EXPECT_FALSE(parse_date("2010-02-30"));
  EXPECT_FALSE(parse_date("June 4"));
  EXPECT_EQ(iso_date(76495), "2010-06-04");
  EXPECT_EQ(parse_time("10:31:05"), 3786501);
  EXPECT_EQ(iso_time(3786501), "10:31:05");
}

TEST(Dates, FixedClock) {
  setenv("ZABOWIN_NOW", "2010-06-04T09:30:15", 1);
  EXPECT_EQ(TODAY(), 76495);
  EXPECT_EQ(CLOCK(), *time_value(9, 30, 15));
  EXPECT_FALSE(fixed_clock_problem());
  unsetenv("ZABOWIN_NOW");
  EXPECT_FALSE(fixed_clock_problem());
  setenv("ZABOWIN_NOW", "", 1);
  EXPECT_FALSE(fixed_clock_problem()) << "empty is unset";
}

TEST(Dates, AFixedClockThatCannotBeReadIsNamed) {
  for (const char* bad : {"2010-06-04", "2010-06-04 09:30:15", "04/06/2010T09:30:15", "2010-02-30T09:30:15",
                          "2010-06-04T24:00:00", "yesterday"}) {
    setenv("ZABOWIN_NOW", bad, 1);
    auto problem = fixed_clock_problem();
    ASSERT_TRUE(problem) << bad;
    EXPECT_EQ(*problem, "ZABOWIN_NOW='" + std::string(bad) +
                            "' is not a date and time: YYYY-MM-DDTHH:MM:SS expected (2010-06-06T09:30:15)");
  }
  unsetenv("ZABOWIN_NOW");
}

}  // namespace
}  // namespace host
