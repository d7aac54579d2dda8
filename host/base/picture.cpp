/*
 * Writes numbers, dates and times through a picture text and reads them back. Each public call
 * first runs Picture::parse, which turns the picture into a kind, width, decimals, style and
 * flags, and leaves the kind invalid for any text it cannot read to its end. FORMAT and DEFORMAT
 * then dispatch on the kind to the format_ and read_ helpers. format_units rescales the value
 * first, and format_text reads the text back before writing it again.
 */
#include "host/base/picture.h"

#include <algorithm>
#include <cstdio>

#include "host/base/dates.h"
#include "host/base/decimal.h"
#include "host/base/text.h"

namespace host {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at i. A number too large for any field stops growing at 10^9 (the
// caller's range check refuses it), so a long run of digits never overflows.
int read_int(std::string_view s, size_t& i) {
  int64_t v = 0;
  while (i < s.size() && is_digit(s[i])) v = std::min<int64_t>(v * 10 + (s[i++] - '0'), 1000000000);
  return static_cast<int>(v);
}

// A comma goes wherever the digits left to write are a multiple of three: "1234567" becomes
// "1,234,567".
std::string group_by_three(const std::string& digits) {
  std::string out;
  size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string right_align(const std::string& s, int width) {
  if (int(s.size()) >= width) return s;
  return std::string(width - s.size(), ' ') + s;
}

std::string format_number(int64_t units, const Picture& p) {
  if (p.blank_zero && units == 0) return std::string(p.width, ' ');
  bool negative = units < 0;
  // The magnitude is taken in unsigned arithmetic so the most negative int64 is negated without
  // overflow; the sign is put back separately.
  uint64_t magnitude = negative ? uint64_t(0) - uint64_t(units) : uint64_t(units);
  std::string plain = format_scaled(int64_t(magnitude), p.decimals);
  std::string sign = negative ? "-" : "";
  if (p.zero_fill) {
    // The sign takes one place of the width: -5 in "@n05" leaves room for 4 and gives "-0005".
    int room = p.width - int(sign.size());
    if (int(plain.size()) > room) return std::string(p.width, '#');
    return sign + std::string(room - plain.size(), '0') + plain;
  }
  // The fraction keeps its point so only the whole part is grouped. Example 123456789 in "@n10.2":
  // "1,234,567.89" is 12 wide, so the ungrouped "1234567.89" is written.
  std::string whole = plain, fraction;
  if (p.decimals > 0) {
    whole = plain.substr(0, plain.size() - p.decimals - 1);
    fraction = plain.substr(plain.size() - p.decimals - 1);
  }
  std::string grouped = sign + group_by_three(whole) + fraction;
  if (int(grouped.size()) <= p.width) return right_align(grouped, p.width);
  std::string ungrouped = sign + plain;
  if (int(ungrouped.size()) <= p.width) return right_align(ungrouped, p.width);
  return std::string(p.width, '#');
}

std::string format_date(int64_t value, const Picture& p) {
  if (p.blank_zero && value == 0) return std::string(p.width, ' ');
  CivilDate c = civil_date(static_cast<int32_t>(value));
  char buf[32];
  if (p.style == 6)
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", c.day, c.month, c.year);
  else
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.year, c.month, c.day);
  return buf;
}

std::string format_time(int64_t value, const Picture& p) {
  // A host time is hundredths plus one, so 1 is midnight; 0 and negatives also give 00:00:00, and
  // hundredths are dropped. Example 4500001: 45000 seconds, written 12:30:00.
  int64_t seconds = value > 0 ? (value - 1) / 100 : 0;
  int h = int(seconds / 3600 % 100), m = int(seconds / 60 % 60), s = int(seconds % 60);
  char buf[32];
  if (p.style == 4)
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
  else
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", h, m, s);
  return buf;
}

// Reads "d/m/yyyy" with one- or two-digit day and month, blanks around allowed.
std::optional<int64_t> read_date(std::string_view t, const Picture& p) {
  t = strip_leading(clip(t));
  if (t.empty()) return 0;
  if (p.style == 6) {
    size_t i = 0;
    auto part = [&](size_t max_digits) -> std::optional<int> {
      size_t start = i;
      int v = read_int(t, i);
      // The digit count comes from the position, so a long run is refused even though read_int
      // stops its value growing.
      if (i == start || i - start > max_digits) return std::nullopt;
      return v;
    };
    auto d = part(2);
    if (!d || i >= t.size() || t[i++] != '/') return std::nullopt;
    auto m = part(2);
    if (!m || i >= t.size() || t[i++] != '/') return std::nullopt;
    auto y = part(4);
    if (!y || i != t.size()) return std::nullopt;
    auto n = day_number(*y, *m, *d);
    if (!n) return std::nullopt;
    return *n;
  }
  // Style 12 needs exactly eight digits; with only digits present stoi cannot throw, and
  // day_number refuses dates that do not exist, such as 20100230.
  if (t.size() != 8) return std::nullopt;
  for (char c : t)
    if (!is_digit(c)) return std::nullopt;
  auto n = day_number(std::stoi(std::string(t.substr(0, 4))), std::stoi(std::string(t.substr(4, 2))),
                      std::stoi(std::string(t.substr(6, 2))));
  if (!n) return std::nullopt;
  return *n;
}

std::optional<int64_t> read_time(std::string_view t, const Picture& p) {
  t = strip_leading(clip(t));
  if (t.empty()) return 0;
  int h = 0, m = 0, s = 0;
  if (p.style == 4) {
    size_t i = 0, start = 0;
    h = read_int(t, i);
    // Hours and minutes are required and seconds are optional; digit counts are not limited here,
    // because time_value refuses values out of range.
    if (i == start || i >= t.size() || t[i++] != ':') return std::nullopt;
    start = i;
    m = read_int(t, i);
    if (i == start) return std::nullopt;
    if (i < t.size()) {
      if (t[i++] != ':') return std::nullopt;
      start = i;
      s = read_int(t, i);
      if (i == start || i != t.size()) return std::nullopt;
    }
  } else {
    if (t.size() != 6) return std::nullopt;
    for (char c : t)
      if (!is_digit(c)) return std::nullopt;
    h = (t[0] - '0') * 10 + (t[1] - '0');
    m = (t[2] - '0') * 10 + (t[3] - '0');
    s = (t[4] - '0') * 10 + (t[5] - '0');
  }
  auto v = time_value(h, m, s);
  if (!v) return std::nullopt;
  return *v;
}

std::optional<int64_t> read_number(std::string_view t, const Picture& p) {
  std::string cleaned;
  // Blanks and commas anywhere are dropped, so a grouped, blank-filled output such as "
  // -1,234.50" reads back as -123450 at two decimals.
  for (char c : t)
    if (c != ' ' && c != ',') cleaned += c;
  if (cleaned.empty()) return 0;
  return parse_scaled(cleaned, p.decimals);
}

}  // namespace

Picture Picture::parse(std::string_view t) {
  Picture p;
  if (t.size() < 3 || t[0] != '@') return p;
  // OR-ing with 0x20 lowers an ASCII letter, so "@N10" parses like "@n10".
  char kind = static_cast<char>(t[1] | 0x20);
  size_t i = 2;
  auto finish = [&](Picture& q) {
    // An optional "b" may end the picture; any other character left over makes it invalid.
    if (i < t.size() && (t[i] == 'b' || t[i] == 'B')) {
      q.blank_zero = true;
      ++i;
    }
    if (i != t.size()) q.kind = Kind::kInvalid;
  };
  switch (kind) {
    case 'n': {
      if (i < t.size() && t[i] == '-') ++i;
      if (i < t.size() && t[i] == '0') {
        p.zero_fill = true;
        ++i;
      }
      size_t start = i;
      p.width = read_int(t, i);
      // A missing or zero width leaves the picture invalid. The "-" skipped above changes nothing.
      if (i == start || p.width <= 0) return p;
      if (i < t.size() && t[i] == '.') {
        ++i;
        p.decimals = read_int(t, i);
      }
      p.kind = Kind::kNumber;
      finish(p);
      return p;
    }
    case 'd':
    case 't': {
      if (i < t.size() && t[i] == '0') {
        p.zero_fill = true;
        ++i;
      }
      p.style = read_int(t, i);
      // Only date styles 6 and 12 and time styles 4 and 5 are valid, each with a fixed width: 10,
      // 8, 8 and 6.
      if (kind == 'd' && (p.style == 6 || p.style == 12)) {
        p.kind = Kind::kDate;
        p.width = p.style == 6 ? 10 : 8;
      } else if (kind == 't' && (p.style == 4 || p.style == 5)) {
        p.kind = Kind::kTime;
        p.width = p.style == 4 ? 8 : 6;
      } else {
        return p;
      }
      finish(p);
      return p;
    }
    case 's': {
      p.width = read_int(t, i);
      // A text picture takes no "b" and nothing after its width.
      if (p.width > 0 && i == t.size()) p.kind = Kind::kString;
      return p;
    }
    default:
      return p;
  }
}

std::string FORMAT(int64_t value, std::string_view picture) {
  Picture p = Picture::parse(picture);
  switch (p.kind) {
    case Picture::Kind::kNumber:
      return format_number(value, p);
    case Picture::Kind::kDate:
      return format_date(value, p);
    case Picture::Kind::kTime:
      return format_time(value, p);
    case Picture::Kind::kString:
      return pad(std::to_string(value), p.width);
    case Picture::Kind::kInvalid:
      break;
  }
  return std::to_string(value);
}

std::string format_units(int64_t units, int scale, std::string_view picture) {
  Picture p = Picture::parse(picture);
  // A non-number picture gets the value truncated to whole units.
  if (p.kind != Picture::Kind::kNumber) return FORMAT(units / pow10(scale), picture);
  int64_t v = units;
  if (scale > p.decimals) {
    int64_t div = pow10(scale - p.decimals);
    // Rounds half away from zero. In "@n8.2" at scale 3, 12345 gives (12345+5)/10 = 1235, written
    // "   12.35", and -12345 gives -1235.
    v = (units >= 0 ? units + div / 2 : units - div / 2) / div;
  } else {
    v = units * pow10(p.decimals - scale);
  }
  return format_number(v, p);
}

std::string format_text(std::string_view text, std::string_view picture) {
  Picture p = Picture::parse(picture);
  if (p.kind == Picture::Kind::kString) return pad(text, p.width);
  // A text the picture cannot read comes back unchanged.
  if (auto v = DEFORMAT(text, picture)) return FORMAT(*v, picture);
  return std::string(text);
}

std::optional<int64_t> DEFORMAT(std::string_view text, std::string_view picture) {
  Picture p = Picture::parse(picture);
  switch (p.kind) {
    case Picture::Kind::kNumber:
      return read_number(text, p);
    case Picture::Kind::kDate:
      return read_date(text, p);
    case Picture::Kind::kTime:
      return read_time(text, p);
    default: {
      // Text and invalid pictures read the text as a whole number with no decimals.
      Picture plain;
      return read_number(text, plain);
    }
  }
}

}  // namespace host
