// What a run of an export, an import or the control did, told on the terminal in
// English or as one JSON object for scripts.
//
// The run's own words (its log lines, its message boxes) are French: they are quoted as
// they are, never mixed into an English sentence. Standard output holds the summary, the
// files and the log (or, with --json, the object alone); the message boxes and every
// error line of the log go to standard error.
//
// The JSON object has the same keys for every command and every failure (empty lists and
// nulls rather than absent keys):
//   command, outcome ("ok", "errors", "refused"), exit (0, 1, 2), error (why the run did
//   not start, or null), log (path or null), messages [text], files [{path, bytes,
//   lines}], dry_run, days_exported [{date, store}], days_refused [{date, store,
//   reason}], days_changed [{date, store}], errors [{text, date, store}], import (null,
//   or {summary, refused_lines, tickets_deleted, tickets_changed, lines_deleted,
//   lines_changed}).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/run_facts.h"

namespace app {

struct RunReport {
  std::string command;                // "export-accounting", "import", ...
  int status = 0;                     // the exit status: 0 no error, 1 errors, 2 refused
  std::vector<std::string> messages;  // the windows' message boxes (UTF-8)
  std::vector<std::string> files;     // the files the run wrote (paths a person can open)
  std::string log;                    // the run's log (a path a person can open), "" when none
  bool dry_run = false;               // an import taken back on purpose
  std::string error;                  // why the run did not start (English), "" when it did
};

// The report as its JSON object (see above), with the facts of its log.
nlohmann::json report_json(const RunReport& report, const RunFacts& facts);

// Prints the report (see above). Once per run.
void print_report(const RunReport& report, bool json);
// True once a report was printed by this process.
bool report_printed();

// The object of a command that ended before its run could report (bad usage, a head
// office or a database that cannot be opened): `status` 2 or 1 and the reason.
void print_failure_json(const std::string& command, int status, const std::string& reason);

// What the run's log says, read back (the JSON keys of the facts).
nlohmann::json log_facts(const std::vector<std::string>& log_lines);

// A message box's text on one line: its "|" breaks become " | ".
std::string message_line(const std::string& utf8_text);

}  // namespace app
