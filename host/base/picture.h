// The host runtime's pictures: how values are written as text and read back.
//
//   @n[-][0]W[.D][b]  numbers. "0" fills with zeros and never groups; without it the value
//                     is blank-filled and grouped by three with ",". "-" is accepted (a
//                     minus is always written for negatives). W is the full width, point
//                     and decimals included. "b" gives blanks for zero.
//   @d[0]6[b]         dd/mm/yyyy      @d[0]12   yyyymmdd       ("b": blanks for date 0)
//   @t[0]4            hh:mm:ss        @t[0]5    hhmmss         (time 0 is midnight)
//   @sW               a text of W characters
//
// Values that do not fit: a grouped blank-filled number drops its grouping marks; only a
// value whose digits alone do not fit fills the field with "#". A negative value in a
// zero-filled picture is "-" followed by the zero-filled digits in the same width.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct Picture {
  enum class Kind { kNumber, kDate, kTime, kString, kInvalid };
  Kind kind = Kind::kInvalid;
  int width = 0;     // characters of the result
  int decimals = 0;  // numbers only
  int style = 0;     // date or time style number (6, 12, 4, 5)
  bool zero_fill = false;
  bool blank_zero = false;

  static Picture parse(std::string_view text);
};

// Writes a number, a date or a time. For a number picture with D decimals, `value` is in
// units of 10^-D (use format_units when the value has another scale).
std::string FORMAT(int64_t value, std::string_view picture);
// Writes a decimal held in units of 10^-scale, rounded half away from zero to the
// picture's decimals.
std::string format_units(int64_t units, int scale, std::string_view picture);
// Writes a text with an "@s" picture (cut or blank-padded); other pictures read the text
// as a number first.
std::string format_text(std::string_view text, std::string_view picture);

// Reads a text written with `picture` back into its value: a day number, a host time, or
// a number in units of 10^-D. Blank text gives 0. Nothing when the text does not match.
std::optional<int64_t> DEFORMAT(std::string_view text, std::string_view picture);

}  // namespace host
