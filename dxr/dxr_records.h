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

// What the ticket and line records of one ticket share.
struct DxrTicket {
  int32_t till = 0;
  int64_t ticket = 0;
  int32_t store_code = 0;       // the mapped code
  std::string designation;      // 64 characters
  int32_t date = 0;             // day number
  int64_t card = 0;
  int64_t amount_hundredths = 0;
};

// The store designation: code, name and city, left-aligned in 64 characters.
std::string dxr_designation(int32_t code, std::string_view name, std::string_view city);
std::string dxr_ticket_record(const DxrTicket& t, int32_t time);
std::string dxr_line_record(const DxrTicket& t, int32_t line_number, int32_t time);
std::string dxr_closing_record(std::string_view identifier, int32_t records);
// The file name: identifier in 8 characters, yyyymmdd, hhmmss, company code in 6
// characters, trailing blanks removed.
std::string dxr_file_name(std::string_view identifier, int32_t date, int32_t time, std::string_view company);

}  // namespace plugin
