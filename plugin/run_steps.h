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

// Ends a run's log: "Fin du traitement : Avec des erreurs" when MYERROR is not 0 (then
// the log is renamed "...E.INF" and REGARDER_ERREUR starts on a thread of its own),
// otherwise "Fin du traitement : OK" and "...O.INF".
void end_run_log(const std::string& NOMFILELOG, uint8_t MYERROR);

}  // namespace plugin
