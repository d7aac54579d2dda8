// The splitter of the interchange file's lines.
#pragma once

#include <array>
#include <string_view>

#include "host/base/text.h"

namespace plugin {

// The fields of one line: 40 fields of 40 characters (the import's TD).
using LineFields = std::array<host::Text<40>, 40>;

// Splits VDONNE at each SEP that is not inside double quotes. Each field loses its
// leading and trailing blanks; a double quote opening or closing a field becomes a blank
// (so it disappears), except on the last field; fields are cut to 40 characters and
// fields beyond the 40th are dropped. Returns the number of fields the line has.
int FILTRE_DONNNE(std::string_view VDONNE, LineFields& TDONNE, std::string_view SEP);

}  // namespace plugin
