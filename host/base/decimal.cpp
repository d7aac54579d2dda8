/*
 * Converts between decimal text and an int64 count of units of 10^-scale, the representation
 * behind Decimal: parse_scaled reads the digits and scales them up to the field's decimals, and
 * format_scaled writes them back with exactly scale decimals.
 */
#include "host/base/decimal.h"

namespace host {

std::optional<int64_t> parse_scaled(std::string_view t, int scale) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  int64_t units = 0;
  int digits = 0, decimals = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    // Digits past the scale are accepted only as zeros and are not counted, so "19.900" at scale 2
    // still gives 1990.
    if (point && decimals == scale) {
      if (c != '0') return std::nullopt;  // more precision than the field holds
      continue;
    }
    if (++digits > 18) return std::nullopt;
    units = units * 10 + (c - '0');
    if (point) ++decimals;
  }
  if (digits == 0) return std::nullopt;
  // The value in units must stay within 18 digits too.
  if (digits + (scale - decimals) > 18) return std::nullopt;
  // Example "-12.5" at scale 2: units 125 with one decimal, times 10 gives 1250, returned as
  // -1250.
  units *= pow10(scale - decimals);
  return negative ? -units : units;
}

std::string format_scaled(int64_t units, int scale) {
  bool negative = units < 0;
  uint64_t u = negative ? uint64_t(0) - uint64_t(units) : uint64_t(units);
  std::string digits = std::to_string(u);
  if (scale > 0) {
    // Zeros are padded on the left so that a digit comes before the point: 5 at scale 2 becomes
    // "005", then "0.05".
    if (digits.size() <= size_t(scale)) digits.insert(0, size_t(scale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - scale, 1, '.');
  }
  return negative ? "-" + digits : digits;
}

}  // namespace host
