// The host log library: one log file per run under "LOG/" of the data folder.
//
// Names end in "1.TXT" while the run goes on ("LOG/20100604-093015-001_1.TXT"); the
// windows then replace the last five characters by "O.INF" or "E.INF". A name is never
// given twice, also across those renames and across processes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// A new log file for a run (created empty), which becomes the current log. Both call
// forms give the same kind of name; the byte is accepted and not used.
std::string LOGBOTNAMEFILE(uint8_t form);
std::string LOGBOTNAMEFILE();

// Appends a line to the current log (creating one when no run opened a log yet).
void BOTLOG(std::string_view text);
// Appends a line to `log_file`, which becomes the current log.
void BOTLOG(std::string_view text, std::string_view log_file);

// The name a run's log takes when the run ends: its last five characters replaced by
// "E.INF" (the run had errors) or "O.INF".
std::string status_log_name(std::string_view log_file, bool errors);

// The current log's path ("" when none).
std::string current_log();
// Forgets the current log (its run ended and renamed it): the next line without a new
// log opens one.
void forget_current_log();

}  // namespace host
