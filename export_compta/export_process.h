// The accounting export of a range of sales days into one file.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/store/write_run.h"

namespace plugin {

// Walks every sales day of ENTVTE (by store, then date) under a progress window and
// writes each complete day of the range DATED..DATEF and of the selection into the file
// FNOM through EXPORTADD, which records the day's control values in CONTROLEXPORT.
//   TMAG, SELM  store selection (element c + 1 of the 1,000 for store c); SELM 0 = all
//   NEPAS       1 = skip the days already exported at least once
//   ERREUR      set to 1 when a day of the range is incomplete or the file cannot be
//               written; never cleared here
//   AUTO        0 = close with a message box; otherwise silent
// Each event is a line of the current log.
//
// The run holds the records against other workstations' writes from its first read to
// its end, so that one accounting export runs at a time and its skip decisions hold;
// when it cannot within the time-out it logs why and does nothing else. The file is
// written under a temporary name and appears under FNOM whole (a file already there is
// continued) before its days are recorded as exported. A run that cannot read, write or
// record something logs an "Erreur" line, sets ERREUR and keeps nothing: no file under
// FNOM from it and no day recorded. A run that writes no ticket leaves no file.
// The caller has opened CONTROLEXPORT and EANART . GlobalResponse is
// 1 on return when the walk reached its end.
void EXPORTVTE(int32_t DATED, int32_t DATEF, const uint8_t* TMAG, uint8_t SELM, uint8_t NEPAS, std::string_view FNOM,
               uint8_t& ERREUR, uint8_t AUTO);

// Takes the records for an accounting export run (EXPORTVTE does; a caller that must
// decide something under the same hold, such as the run's file name, takes it first and
// EXPORTVTE joins it). False when another workstation holds them past the time-out:
// the reason is then logged as an "Erreur" line and ERREUR set.
bool hold_records_for_export(host::WriteRun& run, uint8_t& ERREUR);

}  // namespace plugin
