// The accounting export's writer of one sales day, and its control values.
//
// EXPORTADD turns the sales day in the ENTVTE buffer into its block of lines:
//   E;yyyymmdd;store                               day header, before the first ticket
//   D;till;ticket;card;name;first name             one per ticket
//   A;qty;price;total;supplier code;internal code;sub-family;hh:mm:ss   one per detail line
//   R;RE ;change given   R;type;amount             change given, then payments 1 to 4
//   B;RB ;banking                                  after the last ticket of each till
// Amounts are in hundredths, zero-filled and signed ("-000000120"). A text field that
// holds ";" or a double quote is written between double quotes, inner quotes doubled.
//
// While it writes it computes the day's checksum (CRCVALUE) and length (LONGUEUR) over
// the lines as written. With PTYPE 0 it adds the lines to FICHIER_ASCII and records both
// values in CONTROLEXPORT; with any other PTYPE it only computes them.
//
// Needs open: DEBIT, DETVTE, MEMBRE, EANART, ARTICLE, BANK (a lookup file that is not
// open reads as a failed lookup); with PTYPE 0 also FICHIER_ASCII and CONTROLEXPORT.
// GTABLE32 must be filled (INITCRC32). The ENTVTE buffer is left untouched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plugin {

// NUM through the picture F, with a leading blank turned into "0" and trailing blanks
// dropped: 1234 with "@n-010" gives "0000001234", -2 with "@n-06" gives "-00002".
std::string FORMATEX(int32_t NUM, std::string_view F);

// Writes (PTYPE 0) or computes (other PTYPE) the day in the ENTVTE buffer. TEST2 is set
// to 1 once the day has a ticket and never cleared here.
//
// Returns false only with PTYPE 0, when the day's lines could not all be written to the
// export file (the error state then holds the system's reason); the day's control values
// are then not recorded, so the day never reads as exported.
bool EXPORTADD(uint32_t& CRCVALUE, uint32_t& LONGUEUR, uint8_t& TEST2, uint8_t PTYPE);

// A text field of a line: as it is, or between double quotes (inner quotes doubled) when
// it holds ";" or a double quote.
std::string csv_field(std::string_view text);

}  // namespace plugin
