// Steps the export and import windows share around their runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plugin {

// Empties the folder "Temp" under the current folder: every ordinary file is removed; a
// file that cannot be removed is shown in a message box with the reason, and the next
// one follows.
void empty_temp_folder();

// The run's log, just named by LOGBOTNAMEFILE and given its first line: true when it
// holds that line. Otherwise the run must do nothing, since nobody could learn what it
// did: the log is removed and a message box says which folder and why.
bool run_log_started(std::string_view NOMFILELOG);

// Ends a run's log: "Fin du traitement : Avec des erreurs" when MYERROR is not 0 or a
// line could not be written to the log (then the log is renamed "...E.INF" and
// REGARDER_ERREUR starts on a thread of its own), otherwise "Fin du traitement : OK" and
// "...O.INF". Returns whether the run ended with errors.
bool end_run_log(const std::string& NOMFILELOG, uint8_t MYERROR);

}  // namespace plugin
