/*
 * Checks the picture strings that turn numbers, dates, times and texts into fixed-width text and
 * read them back, through FORMAT, DEFORMAT, format_text, parse_scaled and format_units. In an "@n"
 * picture the digits give the width, a leading 0 fills with zeros, "-" reserves a sign, ".2"
 * places two decimals in the integer value, and a trailing "b" blanks a zero. Grouping commas
 * appear only where they fit. A value whose digits alone exceed the width fills the field with
 * "#".
 */
#include "host/base/picture.h"

#include <gtest/gtest.h>

#include "host/base/dates.h"
#include "host/base/decimal.h"

namespace host {
namespace {

// One row of the table: an integer value, the picture it is written with, and the exact text
// expected.
struct FormatCase {
  int64_t value;
  const char* picture;
  const char* expected;
};

TEST(Picture, FormatsNumbers) {
  const FormatCase cases[] = {
      {7, "@n03", "007"},
      {12, "@n02", "12"},
      {123, "@n010", "0000000123"},
      {1234, "@n10", "     1,234"},
      {5, "@n3", "  5"},
      {100, "@n3", "100"},
      {1234, "@n-010", "0000001234"},
      {-1234, "@n-010", "-000001234"},
      {0, "@n-010", "0000000000"},
      {3, "@n-06", "000003"},
      {-2, "@n-06", "-00002"},
      {199, "@n017.2", "00000000000001.99"},
      {3612345678901, "@n013", "3612345678901"},
      // A negative value in a zero-filled picture keeps its sign in the same width.
      {-199, "@n017.2", "-0000000000001.99"},
      {-5, "@n03", "-05"},
      // Grouping marks are dropped before a value is given up.
      {1234567890, "@n10", "1234567890"},
      {1234567890123, "@n13", "1234567890123"},
      {123456789012, "@n13", " 123456789012"},
      {1234567, "@n13", "    1,234,567"},
      // Only a value whose digits alone do not fit fills the field with "#".
      {12345678901, "@n10", "##########"},
      {1000, "@n03", "###"},
      {-1234, "@n4", "####"},
      {-123, "@n4", "-123"},
      {0, "@n3b", "   "},
  };
  // Streaming the value and picture names the failing row when one expectation fails.
  for (const auto& c : cases) EXPECT_EQ(FORMAT(c.value, c.picture), c.expected) << c.value << " " << c.picture;
}

// Dates are day numbers from day_number: "@d6" writes day/month/year with slashes and "@d12"
// writes the packed year-month-day form, and a leading 0 changes neither; "@t4" and "@t05" do the
// same for times.
TEST(Picture, FormatsDatesAndTimes) {
  int32_t day = *day_number(2010, 6, 4);
  EXPECT_EQ(FORMAT(day, "@d6"), "04/06/2010");
  EXPECT_EQ(FORMAT(day, "@d06"), "04/06/2010");
  EXPECT_EQ(FORMAT(day, "@d12"), "20100604");
  EXPECT_EQ(FORMAT(day, "@d012"), "20100604");
  EXPECT_EQ(FORMAT(0, "@d6b"), "          ");
  int32_t t = *time_value(9, 30, 15);
  EXPECT_EQ(FORMAT(t, "@t4"), "09:30:15");
  EXPECT_EQ(FORMAT(t, "@t05"), "093015");
  EXPECT_EQ(FORMAT(0, "@t4"), "00:00:00");
  EXPECT_EQ(FORMAT(0, "@t05"), "000000");
  EXPECT_EQ(format_text("abc", "@s6"), "abc   ");
  EXPECT_EQ(format_text("abcdefgh", "@s3"), "abc");
}

// DEFORMAT gives no value for text that is not a real date or time, has the wrong separators or
// carries stray characters; an empty date reads as 0, the value that "@d6b" writes as blanks.
TEST(Picture, ReadsBackWhatItWrites) {
  struct Case {
    const char* text;
    const char* picture;
    std::optional<int64_t> value;
  };
  const Case cases[] = {
      {"04/06/2010", "@d6", 76495},
      {"4/6/2010", "@d6", 76495},
      {" 4/06/2010", "@d6", 76495},
      {"20100604", "@d12", 76495},
      {"", "@d6", 0},
      {"31/02/2010", "@d6", std::nullopt},
      {"04-06-2010", "@d6", std::nullopt},
      {"10:31:05", "@t4", *time_value(10, 31, 5)},
      {"00:00:00", "@t4", *time_value(0, 0, 0)},
      {"25:00:00", "@t4", std::nullopt},
      {"3000000000:00:00", "@t4", std::nullopt},  // a run of digits too long for any field
      {"99999999999/06/2010", "@d6", std::nullopt},
      {"     1,234", "@n10", 1234},
      {"-000001234", "@n-010", -1234},
      {"00000000000001.99", "@n017.2", 199},
      {"12a", "@n5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DEFORMAT(c.text, c.picture), c.value) << c.text << " " << c.picture;
}

// parse_scaled returns the text as whole units of the scale, so 12.5 at scale 2 is 1250; more
// decimals than the scale, a comma separator or an empty text give no value.
TEST(Decimal, ParsesScaledTextsWithinEighteenDigits) {
  struct Case {
    const char* text;
    int scale;
    std::optional<int64_t> units;
  };
  const Case cases[] = {
      {"12.5", 2, 1250},
      {"-3.20", 2, -320},
      {"0.05", 2, 5},
      {"7", 2, 700},
      {"1.234", 2, std::nullopt},
      {"1,5", 2, std::nullopt},
      {"", 2, std::nullopt},
      {"9999999999999999.99", 2, 999999999999999999},
      {"333333333333333333", 2, std::nullopt},  // 18 digits, 20 in hundredths: refused, never overflowed
  };
  for (const Case& c : cases) EXPECT_EQ(parse_scaled(c.text, c.scale), c.units) << c.text;
}

// format_units takes units at their own scale: 1995 at scale 3 is 1.995, rounded to the picture's
// two decimals as 2.00, and 19 at scale 0 gains two zero decimals.
TEST(Picture, RoundsDecimalsToThePicture) {
  EXPECT_EQ(format_units(1995, 3, "@n017.2"), "00000000000002.00");
  EXPECT_EQ(format_units(19, 0, "@n017.2"), "00000000000019.00");
}

}  // namespace
}  // namespace host
