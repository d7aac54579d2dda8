/*
 * Holds dates as day numbers counted from a fixed day 0, and times of day as hundredths since
 * midnight plus one, so that 0 can stand for no date or no time. days_from_civil and
 * civil_from_days convert between calendar dates and days since 1970, and kEpoch shifts those to
 * the host's count. Parsing and formatting go through day_number and time_value, which check
 * ranges. The current date and time come from the system clock unless the fixed-clock variable
 * holds a valid value.
 */
#include "host/base/dates.h"

#include <charconv>
#include <chrono>
#include <cstdlib>

namespace host {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Counting from March puts the leap day at the end of the year, so January and February belong
  // to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

CivilDate civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Subtracting one makes 1800-12-28 day 1, so day_number(1800, 12, 28) returns 1 and iso_date can
// read 0 as no date.
const int64_t kEpoch = days_from_civil(1800, 12, 28) - 1;  // day 0

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12; day_number checks the month before it gets here.
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `n` digits at `pos`.
std::optional<int> digits(std::string_view s, size_t pos, size_t n) {
  if (pos + n > s.size()) return std::nullopt;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

struct Now {
  int32_t date;
  int32_t time;
};

// ZABOWIN_NOW read: nothing when unset or empty; `bad` when set to something else than
// YYYY-MM-DDTHH:MM:SS.
std::optional<Now> fixed_now(bool& bad) {
  bad = false;
  const char* fixed = std::getenv(kFixedClockVariable);
  if (!fixed || !*fixed) return std::nullopt;
  std::string_view s(fixed);
  // Only the layout is checked here. parse_date and parse_time check the digits and ranges, so
  // 2010-02-30T09:30:15 is refused and sets bad.
  if (s.size() == 19 && s[4] == '-' && s[10] == 'T') {
    auto d = parse_date(s.substr(0, 10));
    auto t = parse_time(s.substr(11));
    if (d && t) return Now{*d, *t};
  }
  bad = true;
  return std::nullopt;
}

Now now() {
  bool bad = false;
  if (auto fixed = fixed_now(bad)) return *fixed;
  using namespace std::chrono;
  auto tp = system_clock::now();
  std::time_t tt = system_clock::to_time_t(tp);
  std::tm local{};
  localtime_r(&tt, &local);
  // Milliseconds within the second divided by 10 give hundredths from 0 to 99. The local date is
  // always valid, so the dereferences below hold.
  auto cs = duration_cast<milliseconds>(tp.time_since_epoch()).count() % 1000 / 10;
  return {*day_number(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
          *time_value(local.tm_hour, local.tm_min, local.tm_sec, int(cs))};
}

}  // namespace

std::optional<int32_t> day_number(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
    return std::nullopt;
  return static_cast<int32_t>(days_from_civil(year, month, day) - kEpoch);
}

CivilDate civil_date(int32_t n) { return civil_from_days(kEpoch + n); }

std::optional<int32_t> time_value(int h, int m, int s, int cs) {
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || cs < 0 || cs > 99) return std::nullopt;
  // Worked: 09:30:15.00 gives ((9*60+30)*60+15)*100+0+1 = 3421501. Midnight gives 1, and
  // 23:59:59.99 gives 8640000.
  return ((h * 60 + m) * 60 + s) * 100 + cs + 1;
}

std::optional<int32_t> parse_date(std::string_view s) {
  std::optional<int> y, m, d;
  if (s.size() == 10 && s[4] == '-' && s[7] == '-') {
    y = digits(s, 0, 4), m = digits(s, 5, 2), d = digits(s, 8, 2);
  } else if (s.size() == 10 && s[2] == '/' && s[5] == '/') {
    d = digits(s, 0, 2), m = digits(s, 3, 2), y = digits(s, 6, 4);
  }
  if (!y || !m || !d) return std::nullopt;
  return day_number(*y, *m, *d);
}

std::string iso_date(int32_t n) {
  if (n == 0) return "";
  CivilDate c = civil_date(n);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

std::optional<int32_t> parse_time(std::string_view s) {
  if (s.size() != 8 && s.size() != 11) return std::nullopt;
  if (s[2] != ':' || s[5] != ':') return std::nullopt;
  auto h = digits(s, 0, 2), m = digits(s, 3, 2), sec = digits(s, 6, 2);
  std::optional<int> cs = 0;
  // Eleven characters need a '.' after the seconds, followed by two digits of hundredths.
  if (s.size() == 11) cs = s[8] == '.' ? digits(s, 9, 2) : std::nullopt;
  if (!h || !m || !sec || !cs) return std::nullopt;
  return time_value(*h, *m, *sec, *cs);
}

std::string iso_time(int32_t t) {
  if (t <= 0) return "";
  // Removing the offset of one and the hundredths gives whole seconds: 3421501 gives 34215,
  // printed as 09:30:15.
  int v = (t - 1) / 100;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", v / 3600 % 100, v / 60 % 60, v % 60);
  return buf;
}

std::optional<std::string> fixed_clock_problem() {
  bool bad = false;
  fixed_now(bad);
  if (!bad) return std::nullopt;
  // getenv is not null here, because bad is set only when the variable holds a non-empty value.
  return std::string(kFixedClockVariable) + "='" + std::getenv(kFixedClockVariable) +
         "' is not a date and time: YYYY-MM-DDTHH:MM:SS expected (2010-06-06T09:30:15)";
}

int32_t TODAY() { return now().date; }
int32_t CLOCK() { return now().time; }

void next_second(int32_t& date, int32_t& time) {
  constexpr int32_t kDay = 24 * 60 * 60 * 100;  // hundredths; times run from 1 to kDay
  time += 100;
  // Past kDay the time wraps into the next day and keeps its hundredths: 8639951 (23:59:59.50)
  // becomes 8640051, which turns into 51, 00:00:00.50 on the next date.
  if (time > kDay) {
    time -= kDay;
    date += 1;
  }
}

}  // namespace host
