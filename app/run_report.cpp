/*
 * Builds the report told at the end of a run. print_report reads the run's facts back from its
 * log, hands them with the run's title to keep_journal_entry, sends message boxes and the log's
 * error lines to standard error, then prints either the JSON object made by report_json or an
 * English summary. print_failure_json prints the same object with empty facts for a command that
 * never reached its run. Both set the flag that report_printed returns.
 */
#include "app/run_report.h"

#include <sys/stat.h>

#include <fstream>
#include <iostream>

#include "app/run_journal.h"

namespace app {
namespace {

using nlohmann::json;

// Set by print_report and print_failure_json and never cleared, so report_printed stays true for
// the rest of the process.
bool printed = false;

json file_entry(const std::string& path) {
  struct stat st;
  // A path that cannot be stat'ed reports -1 bytes, and 0 lines because the stream fails to open;
  // a last line without a newline still counts ("a\nb" is 2 lines).
  int64_t bytes = ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
  int64_t lines = 0;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) ++lines;
  return {{"path", path}, {"bytes", bytes}, {"lines", lines}};
}

// Any status other than 0 or 1 is "refused", not only 2.
const char* outcome_word(int status) { return status == 0 ? "ok" : status == 1 ? "errors" : "refused"; }

// The import's counts, in English.
void print_import_summary(std::ostream& out, const RunFacts& facts, bool dry_run) {
  const json& s = facts.import_summary();
  if (dry_run) out << "Dry run: nothing was written; the import would have made these changes.\n";
  if (s.is_null()) {
    out << "Nothing was written (the run was taken back).\n";
    return;
  }
  out << "Sales days: " << s["days_added"] << " added\n"
      << "Tickets: " << s["tickets"]["added"] << " added, " << s["tickets"]["changed"] << " changed, "
      << s["tickets"]["deleted"] << " deleted\n"
      << "Detail lines: " << s["lines"]["added"] << " added, " << s["lines"]["changed"] << " changed, "
      << s["lines"]["deleted"] << " deleted\n"
      << "Stock counters: " << s["articles_changed"] << " articles moved\n";
}

void print_days_summary(std::ostream& out, const RunFacts& facts) {
  // Left out when both counts are zero, so a run that exported and refused nothing prints no
  // sales-days line.
  if (facts.days_exported() || facts.days_refused())
    out << "Sales days: " << facts.days_exported() << " exported, " << facts.days_refused() << " refused\n";
  if (facts.days_changed()) out << "Sales days changed since their export: " << facts.days_changed() << "\n";
}

}  // namespace

std::string message_line(const std::string& utf8_text) {
  std::string line;
  // "Erreur|Réessayez" becomes "Erreur | Réessayez"; every other byte, UTF-8 included, is copied
  // as it is.
  for (char c : utf8_text) line += c == '|' ? std::string(" | ") : std::string(1, c);
  return line;
}

json log_facts(const std::vector<std::string>& log_lines) { return facts_of_log(log_lines).to_json(); }

json report_json(const RunReport& r, const RunFacts& facts) {
  json out = {{"command", r.command},
              {"outcome", outcome_word(r.status)},
              {"exit", r.status},
              {"error", r.error.empty() ? json(nullptr) : json(r.error)},
              {"log", r.log.empty() ? json(nullptr) : json(r.log)},
              {"messages", r.messages},
              {"files", json::array()},
              {"dry_run", r.dry_run}};
  for (const std::string& f : r.files) out["files"].push_back(file_entry(f));
  json gathered = facts.to_json();
  // The facts' keys are merged last, so any of them with the name of a fixed key above replaces
  // its value.
  for (auto& [key, value] : gathered.items()) out[key] = value;
  // An import that failed before its log said so is still an import: its key is there.
  if (r.command == "import" && out["import"].is_null()) out["import"] = RunFacts::empty_import();
  return out;
}

void print_report(const RunReport& r, bool json_output) {
  printed = true;
  // The facts are read once, before the journal entry and both outputs, so all three tell the same
  // log.
  RunFacts facts = facts_of_run(r.log);
  keep_journal_entry(r.log, r.command, run_title(r.command, r.dry_run, facts.import_file()), facts);
  for (const std::string& m : r.messages) std::cerr << "message: " << message_line(m) << "\n";
  for (const std::string& line : facts.error_lines()) std::cerr << "log: " << line << "\n";
  if (json_output) {
    std::cout << report_json(r, facts).dump() << "\n";
    return;
  }
  for (const std::string& f : r.files) std::cout << "File: " << f << "\n";
  // The command name also counts, so an import whose log never said it was one still prints the
  // import summary.
  if (facts.is_import() || r.command == "import") {
    print_import_summary(std::cout, facts, r.dry_run);
    // What it deleted (or would delete), quoted from the log.
    for (const std::string& line : facts.deletion_lines()) std::cout << "log: " << line << "\n";
  } else
    print_days_summary(std::cout, facts);
  if (!r.log.empty()) std::cout << "Log: " << r.log << "\n";
  std::cout << "Outcome: " << outcome_word(r.status)
            << (r.status == 0   ? ""
                : r.status == 1 ? " (the run had errors: see the lines above and its log)"
                                : " (nothing was run)")
            << "\n";
}

bool report_printed() { return printed; }

void print_failure_json(const std::string& command, int status, const std::string& reason) {
  printed = true;
  // Only the command is set besides status and error: no log, files or messages, and empty facts,
  // yet every key of the object is still there.
  RunReport r{command};
  r.status = status;
  r.error = reason;
  std::cout << report_json(r, RunFacts()).dump() << "\n";
}

}  // namespace app
