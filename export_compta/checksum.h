// The sales-day checksum of the accounting export.
//
// The checksum runs over the digits of the exported lines only: each character counts as
// its digit value (0 to 9), every other character as 0. It is carried from line to line
// without initial or final inversion. The table is the reflected CRC-32 table of
// polynomial 0xEDB88320 except for three entries (132 and 133 stay 0, 134 holds
// 0xEAD54739): every checksum ever stored in CONTROLEXPORT was computed with that table,
// so it is reproduced exactly.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace plugin {

// Fills TABLE32 (256 entries) with the checksum table.
constexpr void INITCRC32(uint32_t (&TABLE32)[256]) {
  for (uint32_t n = 0; n < 256; ++n) {
    // Entries 132 and 133 were never written by the table builder the stored checksums
    // come from; they stay zero.
    if (n == 132 || n == 133) continue;
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    TABLE32[n] = c;
  }
  // ...and entry 134 received the value that belongs to 132.
  TABLE32[134] = 0xEAD54739u;
}

namespace detail {
struct Table32 {
  uint32_t entries[256] = {};
  constexpr Table32() { INITCRC32(entries); }
};
}  // namespace detail

// The checksum table, built once by INITCRC32 when the program is compiled: no checksum
// can run on a table not filled yet.
inline constexpr detail::Table32 GTABLE32_BUILT{};
inline constexpr const uint32_t (&GTABLE32)[256] = GTABLE32_BUILT.entries;

// One checksum step over DONNEE (up to its last non-blank character).
uint32_t DONNEECRC32(uint32_t CRCVALUE, std::string_view DONNEE);

}  // namespace plugin
