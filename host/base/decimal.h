// Exact decimal numbers of the host records: `decimal(p,s)` as an integer count of units
// of its last decimal (19.90 in a decimal(9,2) is 1990). Never a binary floating point.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace host {

constexpr int64_t pow10(int n) {
  int64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// Parses a decimal text ("-12.5", "19.90", "3") into units of 10^-scale. Nothing when the
// text is not a number or has more decimals than `scale` that are not zero.
std::optional<int64_t> parse_scaled(std::string_view text, int scale);

// Writes `units` (units of 10^-scale) as a text with exactly `scale` decimals: "19.90".
std::string format_scaled(int64_t units, int scale);

template <int P, int S>
struct Decimal {
  static constexpr int kPrecision = P;
  static constexpr int kScale = S;
  static constexpr int64_t kMaxUnits = pow10(P) - 1;
  int64_t units = 0;

  std::string str() const { return format_scaled(units, S); }
  // The amount in hundredths, truncated towards zero (for S >= 2) or scaled up.
  int64_t hundredths() const { return S >= 2 ? units / pow10(S - 2) : units * pow10(2 - S); }
  bool zero() const { return units == 0; }
  auto operator<=>(const Decimal&) const = default;
};

}  // namespace host
