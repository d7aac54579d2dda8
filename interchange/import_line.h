// The rules of the interchange import that need no record store: reading and checking
// the columns of a line, comparing a stored ticket or detail line with the one a line
// builds, and moving a stock counter. The import (import_sales.cpp) applies them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/base/text.h"
#include "host/store/records.h"
#include "interchange/line_splitter.h"

namespace plugin {

// How many columns a sales line of the interchange file has.
constexpr int kImportColumns = 26;

// The values of one line, read and checked from its columns.
struct ImportLine {
  int32_t date = 0;                 // 1
  int64_t store = 0;                // 2
  int64_t till = 0;                 // 3
  int64_t ticket = 0;               // 4
  int64_t code_deb = 0;             // 5
  int64_t rendu = 0;                // 6, hundredths
  int64_t amounts[4] = {};          // 8, 10, 12, 14, hundredths
  int64_t vendor = 0;               // 15
  int64_t quantity = 0;             // 16
  int64_t pv = 0, pvt = 0, pa = 0;  // 17, 18, 19, hundredths
  int64_t barcode21 = 0, barcode22 = 0;
  int32_t time = 0;      // 23
  int64_t position = 0;  // 26
};

// A whole number that fills the text (leading blanks and trailing blanks aside, an
// optional minus sign, at most 15 digits); nothing else.
bool parse_whole(std::string_view text, int64_t& value);

// True for d/m/yyyy or dd/mm/yyyy: a date of the import must say its century.
bool has_four_digit_year(std::string_view text);

// Reads and checks the columns of a split line of `columns` fields into `line`; false
// with the reason in `why` when a column is not what it must be.
bool read_line(const LineFields& TD, int columns, ImportLine& line, std::string& why);

// The group columns of a line (date, store, till, ticket) when they can be read, also of
// a line refused for another column: the line still belongs to its group.
bool read_group(const LineFields& TD, int columns, ImportLine& line);

// The ticket fields a line carries, as they are compared with a stored ticket and
// written into it.
struct TicketFields {
  int64_t code_deb = 0;
  int64_t rendu = 0;
  host::Text<3> types[4];
  int64_t amounts[4] = {};
  host::Text<20> lib;
};

// True when the stored ticket already holds every field the line carries.
bool same_ticket(const host::DebitRecord& stored, const TicketFields& line);
// Writes the line's ticket fields into `ticket` and marks it for the sales update (MAJ 2).
void fill_ticket(host::DebitRecord& ticket, const TicketFields& line);

// True when the stored detail line equals the one built from a line on every field the
// import compares (not MAJ, NO_DEBIT nor NO_DETVTE).
bool same_detail_line(const host::DetvteRecord& stored, const host::DetvteRecord& built);

// A stock counter of ARTICLE (0 to 65535) moved by q: up to its limit, never below 0.
uint16_t stock_counter_moved(uint16_t counter, int64_t q);

}  // namespace plugin
