/*
 * Reads a date that a person types into a day number, and words the refusal of a reversed range.
 * read_typed_date splits the text on "/" and then on "-" with split3, resolves a two-digit year
 * with full_year and validates the result with checked. The one-argument form takes the year from
 * TODAY.
 */
#include "host/base/typed_date.h"

#include <array>

#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/picture.h"
#include "host/base/text.h"

namespace host {
namespace {

// A run of 1 to 4 digits and how many there were.
struct Part {
  int value = 0;
  size_t digits = 0;
};

// Splits "a<sep>b<sep>c" into three runs of digits; false when the text has another shape.
bool split3(std::string_view t, char sep, std::array<Part, 3>& parts) {
  parts = {};
  size_t i = 0;
  for (size_t n = 0; n < 3; ++n) {
    if (n > 0 && (i >= t.size() || t[i++] != sep)) return false;
    Part& p = parts[n];
    // Digits are taken up to a fifth one, so a run longer than four shows as five digits and is
    // refused.
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && p.digits < 5)
      p.value = p.value * 10 + (t[i++] - '0'), ++p.digits;
    if (p.digits == 0 || p.digits > 4) return false;
  }
  return i == t.size();
}

std::optional<int32_t> checked(int year, const Part& month, const Part& day) {
  if (month.digits > 2 || day.digits > 2) return std::nullopt;
  auto n = day_number(year, month.value, day.value);
  // Dates that do not exist are refused, and so are day numbers below 1, which are dates before
  // 28/12/1800.
  if (!n || *n < 1) return std::nullopt;
  return n;
}

}  // namespace

int full_year(int two_digits, int this_year) {
  // Example around 2026: 10 gives 2010, while 50 gives 2050, which is past 2045 and so becomes
  // 1950.
  int year = this_year - this_year % 100 + two_digits;
  if (year > this_year + 19) year -= 100;
  if (year < this_year - 80) year += 100;
  return year;
}

std::optional<int32_t> read_typed_date(std::string_view text, int this_year) {
  std::string_view t = strip_leading(clip(text));
  if (t.empty()) return 0;
  std::array<Part, 3> p;
  if (split3(t, '/', p)) {
    // Slash parts are day, month and year. The dash form needs a four-digit year first.
    if (p[2].digits == 4) return checked(p[2].value, p[1], p[0]);
    if (p[2].digits == 2) return checked(full_year(p[2].value, this_year), p[1], p[0]);
    return std::nullopt;
  }
  if (split3(t, '-', p) && p[0].digits == 4) return checked(p[0].value, p[1], p[2]);
  return std::nullopt;
}

std::optional<int32_t> read_typed_date(std::string_view text) {
  return read_typed_date(text, civil_date(TODAY()).year);
}

// A nonzero from with a blank to (0) is reversed; two blank dates are not.
bool range_reversed(int32_t from, int32_t to) { return from > to; }

std::string range_reversed_message(int32_t from, int32_t to) {
  auto shown = [](int32_t d) { return d == 0 ? std::string("(vide)") : FORMAT(d, "@d6"); };
  return cp("La date du ") + shown(from) + cp(" est après la date au ") + shown(to) +
         cp(" : aucune journée n'est entre les deux, rien n'est fait.");
}

}  // namespace host
