// What a run of an export, an import or the control did, told on the terminal in
// English or as one JSON object for scripts.
//
// The run's own words (its log lines, its message boxes) are French: they are quoted as
// they are, one per line behind "message:" or inside the JSON, never mixed into an
// English sentence. With JSON, standard output holds the object alone and the English
// lines go to standard error.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace app {

struct RunReport {
  std::string command;                // "export-accounting", "import", ...
  int status = 0;                     // the exit status: 0 no error, 1 errors, 2 refused
  std::vector<std::string> messages;  // the windows' message boxes (UTF-8)
  std::vector<std::string> files;     // the files the run wrote (paths a person can open)
  std::string log;                    // the run's log (a path a person can open), "" when none
  bool dry_run = false;               // an import taken back on purpose
};

// What the run's log says, read back: days exported and refused, the import's summary,
// its refused lines and the tickets and lines it changed or deleted, its error lines.
nlohmann::json log_facts(const std::vector<std::string>& log_lines);

// Prints the report (see above).
void print_report(const RunReport& report, bool json);

// A message box's text on one line: its "|" breaks become " | ".
std::string message_line(const std::string& utf8_text);

}  // namespace app
