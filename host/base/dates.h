// Host dates and times.
//
// A date is a day number: day 1 is 28 December 1800; 0 means "no date".
// A time is hundredths of a second since midnight plus 1; 0 means "no time".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct CivilDate {
  int year = 0, month = 0, day = 0;
};

// The day number of a calendar date; nothing when the date does not exist.
std::optional<int32_t> day_number(int year, int month, int day);
// The calendar date of a day number (day numbers below 1 give dates before 1800-12-28).
CivilDate civil_date(int32_t day_number);

// The host time of a clock time; nothing when out of range.
std::optional<int32_t> time_value(int hours, int minutes, int seconds, int hundredths = 0);

// Parses "YYYY-MM-DD" (ISO) or "DD/MM/YYYY" into a day number.
std::optional<int32_t> parse_date(std::string_view text);
// "YYYY-MM-DD"; "" for the date 0.
std::string iso_date(int32_t day_number);
// Parses "HH:MM:SS" (or "HH:MM:SS.hh") into a host time.
std::optional<int32_t> parse_time(std::string_view text);
// "HH:MM:SS"; "" for the time 0.
std::string iso_time(int32_t time);

// Moves a day number and host time on by one second (past midnight to the next day).
void next_second(int32_t& date, int32_t& time);

// Today's day number and the current host time. The environment variable
// ZABOWIN_NOW=YYYY-MM-DDTHH:MM:SS fixes both, for reproducible runs and tests; unset or
// empty, the system's clock gives them.
inline constexpr const char* kFixedClockVariable = "ZABOWIN_NOW";
int32_t TODAY();
int32_t CLOCK();
// Why ZABOWIN_NOW cannot be read ("ZABOWIN_NOW='...' is not a date and time:
// YYYY-MM-DDTHH:MM:SS expected ..."); nothing when it is unset, empty or good. A program
// refuses to run with a bad one (TODAY and CLOCK would take the system's clock).
std::optional<std::string> fixed_clock_problem();

}  // namespace host
