// The import's rules without records: reading a line's columns, comparing tickets and
// detail lines, moving a stock counter.
#include "interchange/import_line.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/decimal.h"
#include "host/base/picture.h"

namespace plugin {

using namespace host;

namespace {

// Column n (from 1) without its leading and trailing blanks.
std::string_view column(const LineFields& TD, int n) { return clip(strip_leading(TD[n - 1].view())); }

// The date of column 1: dd/mm/yyyy with a year of four digits ("04/06/10" would be the
// year 10); nothing when it is not a date from day 1 on.
std::optional<int32_t> column_date(const LineFields& TD) {
  // Only a text with a four-digit year is handed to DEFORMAT, so a two-digit year is refused here
  // rather than read as a year in the first century.
  auto date = has_four_digit_year(column(TD, 1)) ? DEFORMAT(column(TD, 1), "@d6") : std::nullopt;
  // A day number of 0 or below counts as no date, even when DEFORMAT accepts the text.
  if (!date || *date < 1) return std::nullopt;
  return static_cast<int32_t>(*date);
}

// The whole-number columns and their zones.
bool read_wholes(const LineFields& TD, ImportLine& l, std::string& why) {
  struct Whole {
    int column;
    int64_t* value;
    int64_t low, high;
  };
  // Each bound keeps the later narrowing casts exact: store, ticket and code_deb fit 16 unsigned
  // bits, till 8 bits and quantity a signed 16-bit field.
  const Whole numbers[] = {{2, &l.store, 0, 65535},         {3, &l.till, 0, 255},      {4, &l.ticket, 0, 65535},
                           {5, &l.code_deb, 0, 65535},      {15, &l.vendor, 0, 65535}, {16, &l.quantity, -32768, 32767},
                           {26, &l.position, 0, 2147483647}};
  // The first bad column ends the reading, and the fields already read stay written in l.
  for (const Whole& w : numbers) {
    std::string_view text = column(TD, w.column);
    if (!parse_whole(text, *w.value))
      return why = "la colonne " + std::to_string(w.column) + " n'est pas un nombre entier : " + std::string(text),
             false;
    // parse_whole allows at most 15 digits, so the value is well inside int64 before this range
    // check.
    if (*w.value < w.low || *w.value > w.high)
      return why = "la colonne " + std::to_string(w.column) + cp(" dépasse sa zone : ") + std::string(text), false;
  }
  return true;
}

// The amount columns (hundredths) and their zones; an empty amount is 0.
bool read_amounts(const LineFields& TD, ImportLine& l, std::string& why) {
  struct Amount {
    int column;
    int64_t* value;
    int64_t limit;  // hundredths
  };
  // Limits are in hundredths and hold on both signs: the change given back up to 99,999.99, the
  // other amounts up to 9,999,999.99.
  const Amount amounts[] = {{6, &l.rendu, 99999'99},         {8, &l.amounts[0], 9999999'99},
                            {10, &l.amounts[1], 9999999'99}, {12, &l.amounts[2], 9999999'99},
                            {14, &l.amounts[3], 9999999'99}, {17, &l.pv, 9999999'99},
                            {18, &l.pvt, 9999999'99},        {19, &l.pa, 9999999'99}};
  for (const Amount& a : amounts) {
    std::string_view text = column(TD, a.column);
    // Unlike a whole-number column, an empty amount is accepted and stored as 0.
    auto value = text.empty() ? std::optional<int64_t>(0) : parse_scaled(text, 2);
    if (!value)
      return why = "la colonne " + std::to_string(a.column) + " n'est pas un montant : " + std::string(text), false;
    if (*value > a.limit || *value < -a.limit)
      return why = "la colonne " + std::to_string(a.column) + cp(" dépasse sa zone : ") + std::string(text), false;
    *a.value = *value;
  }
  return true;
}

}  // namespace

// Because at most 15 digits are accepted, value stays below 10^15 and cannot overflow. A lone "-"
// is empty after its sign and is refused. "- 5" keeps an inner blank and is refused too.
bool parse_whole(std::string_view text, int64_t& value) {
  text = clip(strip_leading(text));
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 15) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  return true;
}

// Worked example: for "4/6/2010", first is 1 and second is 3, leaving 8 - 3 - 1 = 4 year digits, a
// 1-digit day and a 1-digit month, so it is true. For "04/06/10" only 2 year digits remain, so it
// is false. A third slash makes the middle part 3 or more characters long, which is refused.
bool has_four_digit_year(std::string_view text) {
  size_t first = text.find('/'), second = text.rfind('/');
  if (first == std::string_view::npos || first == second || text.size() - second - 1 != 4) return false;
  for (char c : text)
    if (c != '/' && (c < '0' || c > '9')) return false;
  return first >= 1 && first <= 2 && second - first - 1 >= 1 && second - first - 1 <= 2;
}

// Checks run in this order: column count, date, whole numbers, amounts, time. On the first failure
// the fields already read stay in l.
bool read_line(const LineFields& TD, int columns, ImportLine& l, std::string& why) {
  if (columns < kImportColumns) {
    why = std::to_string(columns) + " colonnes au lieu de " + std::to_string(kImportColumns);
    return false;
  }
  auto date = column_date(TD);
  if (!date) return why = "la colonne 1 n'est pas une date : " + std::string(column(TD, 1)), false;
  l.date = *date;
  if (!read_wholes(TD, l, why) || !read_amounts(TD, l, why)) return false;
  // An empty time is accepted as 0.
  auto time = column(TD, 23).empty() ? std::optional<int64_t>(0) : DEFORMAT(column(TD, 23), "@t4");
  if (!time) return why = "la colonne 23 n'est pas une heure : " + std::string(column(TD, 23)), false;
  l.time = static_cast<int32_t>(*time);
  // A bar code that is not a number of 13 digits at most finds no article.
  for (auto [n, value] : {std::pair{21, &l.barcode21}, std::pair{22, &l.barcode22}})
    if (!parse_whole(column(TD, n), *value) || *value < 0 || *value > 9999999999999) *value = 0;
  // The bar codes never refuse a line: a bad one only becomes 0.
  return true;
}

// Only the first four columns are needed, checked with the same zones as read_wholes, so a line
// too short for read_line can still be placed in its group.
bool read_group(const LineFields& TD, int columns, ImportLine& l) {
  if (columns < 4) return false;
  auto date = column_date(TD);
  if (!date) return false;
  l.date = *date;
  return parse_whole(column(TD, 2), l.store) && l.store >= 0 && l.store <= 65535 &&
         parse_whole(column(TD, 3), l.till) && l.till >= 0 && l.till <= 255 && parse_whole(column(TD, 4), l.ticket) &&
         l.ticket >= 0 && l.ticket <= 65535;
}

// Amounts are compared as raw hundredths, never as floating-point values.
bool same_ticket(const DebitRecord& t, const TicketFields& l) {
  return t.CODE_DEB == l.code_deb && t.RENDU.units == l.rendu && t.TYPE_REG1 == l.types[0] &&
         t.MONTANT1.units == l.amounts[0] && t.TYPE_REG2 == l.types[1] && t.MONTANT2.units == l.amounts[1] &&
         t.TYPE_REG3 == l.types[2] && t.MONTANT3.units == l.amounts[2] && t.TYPE_REG4 == l.types[3] &&
         t.MONTANT4.units == l.amounts[3] && t.LIB == l.lib;
}

void fill_ticket(DebitRecord& t, const TicketFields& l) {
  // The 0 to 65535 zone that read_wholes gives column 5 makes this cast exact.
  t.CODE_DEB = static_cast<uint16_t>(l.code_deb);
  t.RENDU.units = l.rendu;
  t.TYPE_REG1 = l.types[0];
  t.MONTANT1.units = l.amounts[0];
  t.TYPE_REG2 = l.types[1];
  t.MONTANT2.units = l.amounts[1];
  t.TYPE_REG3 = l.types[2];
  t.MONTANT3.units = l.amounts[2];
  t.TYPE_REG4 = l.types[3];
  t.MONTANT4.units = l.amounts[3];
  t.LIB = l.lib;
  t.MAJ = 2;
}

bool same_detail_line(const DetvteRecord& a, const DetvteRecord& b) {
  return a.CODE_MAG == b.CODE_MAG && a.CODE_VEND == b.CODE_VEND && a.DATE_VTE == b.DATE_VTE && a.QTE == b.QTE &&
         a.PV.units == b.PV.units && a.PVT.units == b.PVT.units && a.PA.units == b.PA.units &&
         a.CODE_EAN.units == b.CODE_EAN.units && a.CODE_RFS == b.CODE_RFS && a.HEURE == b.HEURE && a.TYPE == b.TYPE &&
         a.LIB == b.LIB && a.NO_CRITMOD == b.NO_CRITMOD && a.TAILLE == b.TAILLE;
}

// Worked examples: 65530 moved by +10 stops at 65535. 5 moved by -3 gives 2. 3 moved by -3 or by
// -5 gives 0, because the counter must stay strictly above -q to be lowered by it.
uint16_t stock_counter_moved(uint16_t counter, int64_t q) {
  constexpr int64_t kCounterMax = std::numeric_limits<uint16_t>::max();
  if (q > 0) return static_cast<uint16_t>(std::min<int64_t>(kCounterMax, int64_t(counter) + q));
  return int64_t(counter) > -q ? static_cast<uint16_t>(counter + q) : 0;
}

}  // namespace plugin
