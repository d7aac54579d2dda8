// The sales-day checksum of the accounting export.
//
// The checksum runs over the digits of the exported lines only: each character counts as
// its digit value (0 to 9), every other character as 0. It is carried from line to line
// without initial or final inversion. The table is the reflected CRC-32 table of
// polynomial 0xEDB88320 except for three entries (132 and 133 stay 0, 134 holds
// 0xEAD54739): every checksum ever stored in CONTROLEXPORT was computed with that table,
// so it is reproduced exactly.
#pragma once

#include <cstdint>
#include <string_view>

namespace plugin {

// The checksum table, zero until INITCRC32 fills it.
extern uint32_t GTABLE32[256];

// Fills TABLE32 (256 entries). The windows and the control call it once, before the first
// checksum.
void INITCRC32(uint32_t (&TABLE32)[256]);

// One checksum step over DONNEE (up to its last non-blank character).
uint32_t DONNEECRC32(uint32_t CRCVALUE, std::string_view DONNEE);

}  // namespace plugin
