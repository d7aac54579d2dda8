// The records of a DXR file: fixed-width lines, numbers right-aligned.
//
//   ET  ticket record, 128 characters: till, ticket, store code, store designation,
//       date, time of the first line, member card, ticket amount
//   LT  line record, 134 characters: the same with the line's number after the store
//       code, and the line's time
//   closing record, 20 characters: the file identifier and the number of records
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plugin {

// The fields the ticket record and the line records of one ticket share, written once
// per ticket.
struct DxrTicket {
  std::string till_ticket_store;  // till "@n02", ticket "@n10", mapped store code "@n06"
  std::string designation_date;   // store designation (64) and ddmmyyyy
  std::string card_amount;        // member card "@n13", ticket amount "@n017.2"
};

DxrTicket dxr_ticket(int32_t till, int64_t ticket, int32_t store_code, const std::string& designation, int32_t date,
                     int64_t card, int64_t amount_hundredths);
// The store designation: code, name and city, left-aligned in 64 characters; control
// characters of the name and the city (CR, LF, NUL, form feed...) become blanks.
std::string dxr_designation(int32_t code, std::string_view name, std::string_view city);
std::string dxr_ticket_record(const DxrTicket& t, int32_t time);
std::string dxr_line_record(const DxrTicket& t, int32_t line_number, int32_t time);
std::string dxr_closing_record(std::string_view identifier, int32_t records);
// The file name: identifier in 8 characters, yyyymmdd, hhmmss, company code in 6
// characters, trailing blanks removed.
std::string dxr_file_name(std::string_view identifier, int32_t date, int32_t time, std::string_view company);

}  // namespace plugin
