// DONNEECRC32, one step of the sales-day checksum (the table is INITCRC32's, in the
// header).
#include "export_compta/checksum.h"

#include "host/base/text.h"

namespace plugin {

uint32_t DONNEECRC32(uint32_t CRCVALUE, std::string_view DONNEE) {
  for (char ch : host::clip(DONNEE)) {
    uint32_t v = (ch >= '0' && ch <= '9') ? uint32_t(ch - '0') : 0;
    CRCVALUE = (CRCVALUE >> 8) ^ GTABLE32[(CRCVALUE & 0xFF) ^ v];
  }
  return CRCVALUE;
}

}  // namespace plugin
