// The host sales-update library.
#pragma once

#include <cstdint>

namespace host {

// The sales update of the days DATEMIN..DATEMAX of the stores MAGMIN..MAGMAX: every
// article detail line not yet counted (DVT:MAJ not 2) is added to its article's counters
// in ARTICLE (created when missing), then marked counted; the days are marked complete
// (EV:ETAT 2). Quantities stay within 0..65535. The last three arguments are accepted and
// not used. Returns the number of detail lines counted, or -1 on a database error (the
// error state says why; nothing of the update is kept).
int32_t P_MJ_VTE(int32_t DATEMIN, int32_t DATEMAX, int16_t MAGMIN, int16_t MAGMAX, uint8_t, uint8_t, uint8_t);

}  // namespace host
