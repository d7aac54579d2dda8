// The accounting export of a range of sales days into one file.
#pragma once

#include <cstdint>
#include <string_view>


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
// continued, under a lock that other runs continuing it wait for) together with the
// records of its days: a stop at any instant, or a commit that fails, leaves both or
// neither (host/library/publication_journal.h). Before its first read the run finishes
// the publications of runs that were stopped after their commit. A run that cannot read, write or
// record something logs an "Erreur" line, sets ERREUR and keeps nothing: no file under
// FNOM from it and no day recorded. A run that writes no ticket leaves no file.
// The caller has opened CONTROLEXPORT and EANART . GlobalResponse is
// 1 on return when the walk reached its end.
void EXPORTVTE(int32_t DATED, int32_t DATEF, const uint8_t* TMAG, uint8_t SELM, uint8_t NEPAS, std::string_view FNOM,
               uint8_t& ERREUR, uint8_t AUTO);

}  // namespace plugin
