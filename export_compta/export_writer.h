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
// The ENTVTE buffer is left untouched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plugin {

// NUM through the picture F, with a leading blank turned into "0" and trailing blanks
// dropped: 1234 with "@n-010" gives "0000001234", -2 with "@n-06" gives "-00002".
std::string FORMATEX(int32_t NUM, std::string_view F);

// What became of one day in EXPORTADD; true when the day is complete.
struct DayResult {
  enum Kind {
    kDone,         // written and recorded (PTYPE 0), or computed
    kNotWritten,   // a line could not be written to the export file
    kNotRead,      // a record of the day could not be read: its block is incomplete
    kNotRecorded,  // the control values could not be written to CONTROLEXPORT
  };
  Kind kind = kDone;
  const char* file = "";  // kNotRead: the host file whose read failed
  // With PTYPE 0: the day's CONTROLEXPORT record as it was before this export, so that
  // the record can be taken back when the file holding the day is never published.
  bool had_record = false;
  uint32_t previous_crc = 0;
  uint32_t previous_length = 0;
  explicit operator bool() const { return kind == kDone; }
};

// Writes (PTYPE 0) or computes (other PTYPE) the day in the ENTVTE buffer. TEST2 is set
// to 1 once the day has a ticket and never cleared here.
//
// Anything but kDone leaves the error state with the reason. A read error of a walk
// stops the day: its lines and values would be those of part of the day. With PTYPE 0
// a day is recorded in CONTROLEXPORT only once all its lines are on the disk, and the
// result of that write is checked.
DayResult EXPORTADD(uint32_t& CRCVALUE, uint32_t& LONGUEUR, uint8_t& TEST2, uint8_t PTYPE);

// A text field of a line: as it is, or between double quotes (inner quotes doubled) when
// it holds ";" or a double quote. Control characters (CR, LF, tab...) become blanks, so
// that a field never breaks its line.
std::string csv_field(std::string_view text);

// The till banking in hundredths through "@n-010" (sign and zero-filled digits in 10
// characters); a value that does not fit comes out as the picture's "#" fill.
std::string banking_amount(double MONTANT);

}  // namespace plugin
