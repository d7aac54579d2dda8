/*
 * Checks how a typed date becomes a day number. Day/month/year may use one- or two-digit parts,
 * and ISO form needs a four-digit year. Blank input gives 0 and anything else gives nothing.
 * Two-digit years are placed in a window around the current year. A range whose start lies after
 * its end is detected and described in a French message.
 */
#include "host/base/typed_date.h"

#include <gtest/gtest.h>

#include "host/base/cp1252.h"
#include "host/base/dates.h"

namespace host {
namespace {

TEST(TypedDate, FormsAYearOfTwoDigitsAndRefusals) {
  const int32_t june4 = *day_number(2010, 6, 4);
  const struct {
    const char* typed;
    std::optional<int32_t> day;
  } cases[] = {
      {"04/06/2010", june4},
      {"4/6/2010", june4},
      {"  04/06/2010  ", june4},
      {"04/06/10", june4},
      {"4/6/10", june4},
      {"2010-06-04", june4},
      {"2010-6-4", june4},
      {"10/12/26", *day_number(2026, 12, 10)},
      {"01/01/45", *day_number(2045, 1, 1)},  // this year + 19
      {"01/01/46", *day_number(1946, 1, 1)},  // this year - 80
      {"", 0},
      {"   ", 0},
      {"04/06/010", std::nullopt},  // a year of three digits
      {"04/06/0", std::nullopt},
      {"31/02/2010", std::nullopt},
      {"29/02/11", std::nullopt},
      {"27/12/1800", std::nullopt},  // before day 1
      {"004/06/2010", std::nullopt},
      {"10-06-04", std::nullopt},  // ISO wants four digits
      {"04.06.2010", std::nullopt},
      {"04/06/2010x", std::nullopt},
      {"tomorrow", std::nullopt},
  };
  // Each case is read as if the current year were 2026, so 45 maps to 2045 and 46 maps to 1946.
  for (const auto& c : cases) EXPECT_EQ(read_typed_date(c.typed, 2026), c.day) << c.typed;
}

TEST(TypedDate, TwoDigitYearsFollowThisYear) {
  const struct {
    int two_digits, this_year, year;
  } cases[] = {{26, 2026, 2026}, {45, 2026, 2045}, {46, 2026, 1946}, {99, 2026, 1999},
               {29, 2010, 2029}, {30, 2010, 1930}, {0, 2090, 2100},  {9, 2099, 2109}};
  // The window runs from this year - 80 to this year + 19. With 2090, 00 can only be 2100; with
  // 2099, 09 becomes 2109.
  for (const auto& c : cases) EXPECT_EQ(full_year(c.two_digits, c.this_year), c.year) << c.two_digits;
}

TEST(TypedDate, AReversedRangeNamesBothDates) {
  const int32_t june4 = *day_number(2010, 6, 4);
  EXPECT_FALSE(range_reversed(june4, june4));
  EXPECT_TRUE(range_reversed(june4 + 1, june4));
  EXPECT_TRUE(range_reversed(june4, 0)) << "a blank au holds no day";
  EXPECT_EQ(to_utf8(range_reversed_message(june4 + 1, june4)),
            "La date du 05/06/2010 est après la date au 04/06/2010 : aucune journée n'est entre les deux, rien n'est "
            "fait.");
}

}  // namespace
}  // namespace host
