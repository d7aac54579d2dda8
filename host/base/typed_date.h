// Dates as a person types them: in a window's date field and on zabowin's command line,
// one reading for both, so that a date the command line refuses is refused by a window
// too and a date both take means the same day in both.
//
//   dd/mm/yyyy   day and month of one or two digits ("4/6/2010"), blanks around allowed
//   dd/mm/yy     a two-digit year: the year ending in those digits from 80 years before
//                this year to 19 years after it ("10/12/26" is 10/12/2026 until 2107)
//   yyyy-mm-dd   the ISO form
//
// Years of one or three digits, dates that do not exist and dates before the first day
// number (28/12/1800) are refused. A blank text is "no date" (0): a window's blank field;
// the command line refuses it.
//
// A range of days "du FROM au TO" whose FROM comes after its TO holds no day: the windows
// and the command line refuse it before any run, with the sentences below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The forms accepted, as a refusal names them.
inline constexpr const char* kTypedDateForms = "dd/mm/yyyy, dd/mm/yy or yyyy-mm-dd";
inline constexpr const char* kTypedDateFormsFr = "jj/mm/aaaa, jj/mm/aa ou aaaa-mm-jj";

// The day number of a typed date, reading a two-digit year around `this_year`; 0 for a
// blank text; nothing when the text is not a date.
std::optional<int32_t> read_typed_date(std::string_view text, int this_year);
// The same around the year of TODAY().
std::optional<int32_t> read_typed_date(std::string_view text);

// The four-digit year a two-digit year stands for around `this_year`.
int full_year(int two_digits, int this_year);

// True when the range "du `from` au `to`" holds no day (a blank "au", 0, holds none).
bool range_reversed(int32_t from, int32_t to);
// The windows' refusal of such a range (Windows-1252), naming both dates:
// "La date du 05/06/2010 est après la date au 04/06/2010 : aucune journée n'est entre les
// deux, rien n'est fait."
std::string range_reversed_message(int32_t from, int32_t to);

}  // namespace host
