// The host log library: one log file per run under "LOG/" of the data folder.
//
// Names end in "1.TXT" while the run goes on ("LOG/20100604-093015-001_1.TXT"); the
// windows then replace the last five characters by "O.INF" or "E.INF". A name is never
// given twice, also across those renames and across processes.
//
// A log that cannot be created or written is never passed over: log_health() keeps the
// first failure with the system's reason, so that a run can refuse to start without its
// log and end as an error when its log lacks lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// Whether a run log holds every line written to it: it was created, and no line failed
// (a full disk, a folder that went away). `failure` is the system's reason of the first
// failure; `kept` is false when LOGBOTNAMEFILE could not create the log at all, or when
// it was discarded.
struct LogHealth {
  bool kept = true;
  std::string failure;
  explicit operator bool() const { return failure.empty(); }
};
LogHealth log_health(std::string_view log_file);

// Removes a log that failed before its run did anything (it holds nothing worth
// reading, and must not pass later for an interrupted run); nothing more is written to
// it. Its log_health() stays, so that the caller can tell why.
void discard_log(std::string_view log_file);

// Every log LOGBOTNAMEFILE named in this process, oldest first, under the names it gave
// (a caller that runs a window learns so the logs of the runs made in it).
std::vector<std::string> named_logs();

// Every line meant for a run log, as it is written (UTF-8, without its line end), with
// the log's path: what gathers a run's outcome as the run goes listens here. One listener
// at a time; an empty function removes it. It is called under the log's lock and must
// not write to a log.
using LogListener = std::function<void(const std::string& log_file, const std::string& line)>;
void set_log_listener(LogListener listener);

// Tests only: the log lines written after `bytes` more bytes fail as on a full disk
// (ENOSPC); -1 lifts the limit.
void limit_log_writes_for_tests(int64_t bytes);

}  // namespace host
