#include "dxr/dxr_records.h"

#include "host/dates.h"
#include "host/picture.h"
#include "host/text.h"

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
  return left_aligned(std::to_string(code) + " " + std::string(host::clip(name)) + " " + std::string(host::clip(city)),
                      64);
}

std::string dxr_ticket_record(const DxrTicket& t, int32_t time) {
  return "ET" + FORMAT(t.till, "@n02") + FORMAT(t.ticket, "@n10") + FORMAT(t.store_code, "@n06") + t.designation +
         ddmmyyyy(t.date) + FORMAT(time, "@t05") + FORMAT(t.card, "@n13") + FORMAT(t.amount_hundredths, "@n017.2");
}

std::string dxr_line_record(const DxrTicket& t, int32_t line_number, int32_t time) {
  return "LT" + FORMAT(t.till, "@n02") + FORMAT(t.ticket, "@n10") + FORMAT(t.store_code, "@n06") +
         FORMAT(line_number, "@n06") + t.designation + ddmmyyyy(t.date) + FORMAT(time, "@t05") +
         FORMAT(t.card, "@n13") + FORMAT(t.amount_hundredths, "@n017.2");
}

std::string dxr_closing_record(std::string_view identifier, int32_t records) {
  return left_aligned(identifier, 8) + FORMAT(records, "@n012");
}

std::string dxr_file_name(std::string_view identifier, int32_t date, int32_t time, std::string_view company) {
  std::string name = left_aligned(identifier, 8) + FORMAT(date, "@d012") + FORMAT(time, "@t05") + left_aligned(company, 6);
  return std::string(host::clip(name));
}

}  // namespace plugin
