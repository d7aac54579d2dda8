// The columns of the interchange file: 26 columns separated by ";", one line per detail
// line of a ticket (or one for a ticket without detail lines). Written here, read back
// by the interchange import.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plugin {

// An amount held in hundredths as plain decimal text: 12.50 gives "12.5", 12.00 "12",
// -3.20 "-3.2", 0.50 "0.5".
std::string interchange_amount(int64_t hundredths);

// A text column: without trailing blanks; a double quote becomes "'", control characters
// (CR, LF, tab...) become blanks, and a text that holds ";" is written between double
// quotes, so that it stays one column of one line.
std::string interchange_text(std::string_view text);

}  // namespace plugin
