// The DXR file's records: ticket, line and closing records, the store's designation and
// the file's name.
#include "dxr/dxr_records.h"

#include "host/base/dates.h"
#include "host/base/picture.h"
#include "host/base/text.h"

namespace plugin {
namespace {

using host::FORMAT;

// A text left-aligned (leading blanks removed) in `width` characters, cut after it.
std::string left_aligned(std::string_view text, size_t width) { return host::pad(host::strip_leading(text), width); }

// Day, month and year of a date as ddmmyyyy.
std::string ddmmyyyy(int32_t date) {
  host::CivilDate d = host::civil_date(date);
  return FORMAT(d.day, "@n02") + FORMAT(d.month, "@n02") + FORMAT(d.year, "@n04");
}

}  // namespace

std::string dxr_designation(int32_t code, std::string_view name, std::string_view city) {
  // A line break or a NUL in a name would split the record or end it early: control
  // characters become blanks, one each, before the trailing blanks go.
  return left_aligned(std::to_string(code) + " " + std::string(host::clip(host::blank_controls(name))) + " " +
                          std::string(host::clip(host::blank_controls(city))),
                      64);
}

DxrTicket dxr_ticket(int32_t till, int64_t ticket, int32_t store_code, const std::string& designation, int32_t date,
                     int64_t card, int64_t amount_hundredths) {
  return {FORMAT(till, "@n02") + FORMAT(ticket, "@n10") + FORMAT(store_code, "@n06"), designation + ddmmyyyy(date),
          FORMAT(card, "@n13") + FORMAT(amount_hundredths, "@n017.2")};
}

std::string dxr_ticket_record(const DxrTicket& t, int32_t time) {
  return "ET" + t.till_ticket_store + t.designation_date + FORMAT(time, "@t05") + t.card_amount;
}

std::string dxr_line_record(const DxrTicket& t, int32_t line_number, int32_t time) {
  std::string record;
  record.reserve(134);
  record.append("LT").append(t.till_ticket_store).append(FORMAT(line_number, "@n06")).append(t.designation_date);
  record.append(FORMAT(time, "@t05")).append(t.card_amount);
  return record;
}

std::string dxr_closing_record(std::string_view identifier, int32_t records) {
  return left_aligned(identifier, 8) + FORMAT(records, "@n012");
}

std::string dxr_file_name(std::string_view identifier, int32_t date, int32_t time, std::string_view company) {
  std::string name =
      left_aligned(identifier, 8) + FORMAT(date, "@d012") + FORMAT(time, "@t05") + left_aligned(company, 6);
  return std::string(host::clip(name));
}

}  // namespace plugin
