// A date typed into a window's date field and the same text given on the command line
// are one input: both take it as the same day, or both refuse it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app/command_support.h"
#include "host/base/dates.h"
#include "host/window/window.h"

namespace app {
namespace {

// The window's reading: the entry of a date field ("@d6") set from the typed text.
std::optional<int32_t> window_reads(const char* typed) {
  int32_t value = -1;
  host::Binding field(value);
  if (!field.set_text(typed, "@d6")) return std::nullopt;
  return value;
}

// The command line's reading: --from of a day range.
std::optional<int32_t> command_line_reads(const char* typed) {
  DayRange range;
  range.from = typed;
  int32_t first = -1, last = -1;
  uint8_t tmag[1000] = {};
  if (!range.read(0, 0, first, last, tmag)) return std::nullopt;
  return first;
}

TEST(TypedInput, TheWindowsAndTheCommandLineReadDatesAlike) {
  setenv("ZABOWIN_NOW", "2026-03-01T10:00:00", 1);
  const struct {
    const char* typed;
    std::optional<int32_t> day;
  } cases[] = {
      {"04/06/2010", host::day_number(2010, 6, 4)},
      {"4/6/2010", host::day_number(2010, 6, 4)},
      {"2010-06-04", host::day_number(2010, 6, 4)},
      {"10/12/26", host::day_number(2026, 12, 10)},
      {"4/6/10", host::day_number(2010, 6, 4)},
      {"01/01/46", host::day_number(1946, 1, 1)},
      {"10/12/026", std::nullopt},
      {"10/12/6", std::nullopt},
      {"31/02/2010", std::nullopt},
      {"2010-02-30", std::nullopt},
      {"10.12.2026", std::nullopt},
      {"tomorrow", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_reads(c.typed), c.day) << c.typed;
    EXPECT_EQ(command_line_reads(c.typed), c.day) << c.typed;
  }
  unsetenv("ZABOWIN_NOW");
}

TEST(TypedInput, AFromAfterItsToIsRefused) {
  DayRange range;
  range.from = "05/06/10";
  range.to = "04/06/2010";
  int32_t first = 0, last = 0;
  uint8_t tmag[1000] = {};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(range.read(0, 0, first, last, tmag));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zabowin: --from 05/06/2010 comes after --to 04/06/2010: no day lies between\n");
  range.to = "05/06/2010";
  EXPECT_TRUE(range.read(0, 0, first, last, tmag));
  EXPECT_EQ(first, last);
}

}  // namespace
}  // namespace app
