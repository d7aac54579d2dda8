// What a run did, gathered line by line as the run writes its log: the days exported
// (only those recorded: a run that abandons its export takes them back), the days
// refused and why, the days changed since their export; the import's summary, its
// refused lines and the tickets and lines it changed or deleted; every error line, with
// its day and store when it names them.
//
// The log stays as the procedures write it; the console, the JSON object, the desk's
// summary box and the journal all tell a run from these facts.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace app {

class RunFacts {
 public:
  RunFacts();
  // One line of the run's log (UTF-8, without its line end).
  void take(const std::string& line);

  // The facts as JSON, every key present (empty lists rather than absent keys):
  //   days_exported [{date, store}], days_refused [{date, store, reason}],
  //   days_changed [{date, store}], errors [{text, date|null, store|null}],
  //   import null, or {summary null|{...}, refused_lines, tickets_deleted, ...}.
  // Dates as "2010-06-04".
  nlohmann::json to_json() const;

  bool is_import() const { return is_import_; }
  // The file an import read ("" when none).
  const std::string& import_file() const { return import_file_; }
  // Every day the log names as exported, refused or changed.
  std::vector<nlohmann::json> days_named() const;
  // The "import" object of a run that wrote nothing and logged nothing of its import.
  static nlohmann::json empty_import();
  // The log's error lines as written (errors and warnings), in order.
  const std::vector<std::string>& error_lines() const { return error_lines_; }
  // The import's lines that name a ticket or a detail line it deleted, as written.
  const std::vector<std::string>& deletion_lines() const { return deletion_lines_; }
  size_t days_exported() const { return facts_["days_exported"].size(); }
  size_t days_refused() const { return facts_["days_refused"].size(); }
  size_t days_changed() const { return facts_["days_changed"].size(); }
  const nlohmann::json& import_summary() const { return import_["summary"]; }

  // The run told in one French sentence, for a person: "58 journées exportées,
  // 1 refusée : 01/12 magasin 17 — la mise à jour n'est pas complète". Empty when the
  // log said nothing of days or of an import.
  std::string summary_fr() const;

 private:
  nlohmann::json facts_;
  nlohmann::json import_;
  bool is_import_ = false;
  std::string import_file_;
  std::vector<std::string> error_lines_;
  std::vector<std::string> deletion_lines_;
};

// The facts of a log already written.
RunFacts facts_of_log(const std::vector<std::string>& lines);

// Gathers, run log by run log, the facts of the lines written to the logs from its start
// to the end of the process (it listens to the log library), so that a front tells a
// run from what was gathered as it went.
void start_gathering_run_facts();
// The facts gathered for the run log `log` (any of its names: "..._1.TXT", "..._O.INF",
// "..._E.INF", as a host or a shown path); nothing gathered (not started, or the log was
// written by another process): read from the log itself.
RunFacts facts_of_run(const std::string& log);
// The run logs written to since `count` logs had been (gathering's order), as their
// first names, absolute ("/office/LOG/20100604-093015-001_1.TXT").
std::vector<std::string> run_logs_written_since(size_t count);

}  // namespace app
