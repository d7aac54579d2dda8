/*
 * Writes and reads a small JSON file kept beside each run log, found by entry_path from any of the
 * log's names. run_title and covered_days compose the words kept; journal_entry and journal_title
 * read them back, falling back to the log's first line.
 */
#include "app/run_journal.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

namespace app {
namespace {

using nlohmann::json;

// ".../LOG/.20100604-093015-001.run" beside the log, for any name of it; a bare name is
// one of LOG/.
std::string entry_path(const std::string& log) {
  // "/office/LOG/20100604-093015-001_O.INF" gives "/office/LOG/.20100604-093015-001.run"; a bare
  // name goes under LOG. A name of six characters or fewer is kept whole.
  size_t slash = log.find_last_of('/');
  std::string folder = slash == std::string::npos ? "LOG" : log.substr(0, slash);
  std::string name = log.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.size() > 6) name = name.substr(0, name.size() - 6);  // "_O.INF", "_E.INF", "_1.TXT"
  return folder + "/." + name + ".run";
}

// "2010-06-04" as "04/06/2010".
std::string french_date(const std::string& iso) {
  return iso.size() == 10 ? iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4) : iso;
}

std::string base_name(const std::string& path) {
  // Either slash separates, so a Windows-style path also yields its file name.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string run_title(const std::string& command, bool dry_run, const std::string& import_file) {
  static const std::map<std::string, std::string> titles = {
      {"export-accounting", "Exportation comptable"},
      {"control", "Contrôle des exportations comptables"},
      {"export-interchange", "Exportation inter-sièges [Format Zabo]"},
      {"export-dxr", "Exportation DXR"},
  };
  if (command == "import") {
    std::string file = import_file.empty() ? "" : " de " + base_name(import_file);
    // A dry run of "VTEN.txt" reads "Essai d'importation de VTEN.txt (rien n'est enregistré)".
    return dry_run ? "Essai d'importation" + file + " (rien n'est enregistré)" : "Importation" + file;
  }
  auto it = titles.find(command);
  // An unknown command is its own title.
  return it == titles.end() ? command : it->second;
}

std::string covered_days(const RunFacts& facts) {
  std::vector<json> days = facts.days_named();
  if (days.empty()) return "";
  // ISO dates compare as strings in date order. Days 2026-11-13 store 3, 2026-12-01 store 3 and
  // 2026-12-12 store 5 give "du 13/11/2026 au 12/12/2026, 2 magasins".
  std::string first = days[0]["date"], last = first;
  std::set<int> stores;
  for (const json& d : days) {
    first = std::min(first, d["date"].get<std::string>());
    last = std::max(last, d["date"].get<std::string>());
    stores.insert(d["store"].get<int>());
  }
  std::string when =
      first == last ? "le " + french_date(first) : "du " + french_date(first) + " au " + french_date(last);
  return when + ", " + std::to_string(stores.size()) + (stores.size() > 1 ? " magasins" : " magasin");
}

void keep_journal_entry(const std::string& log, const std::string& command, const std::string& title,
                        const RunFacts& facts) {
  if (log.empty()) return;
  json entry = {{"command", command}, {"title", title}, {"covered", covered_days(facts)}};
  // Truncation replaces any entry kept before for the same run.
  std::ofstream out(entry_path(log), std::ios::binary | std::ios::trunc);
  out << entry.dump() << "\n";
}

json journal_entry(const std::string& name) {
  std::ifstream in(entry_path(name), std::ios::binary);
  if (!in) return nullptr;
  // Parsing without exceptions gives a discarded value on bad JSON; that, a non-object or a
  // missing title all read as no entry.
  json entry = json::parse(in, nullptr, false);
  if (entry.is_discarded() || !entry.is_object() || !entry.contains("title")) return nullptr;
  return entry;
}

std::string journal_title(const std::string& name, const std::string& first_line) {
  json entry = journal_entry(name);
  if (entry.is_null()) return first_line;
  std::string title = entry["title"].is_string() ? entry["title"].get<std::string>() : first_line;
  // "covered" is appended only when it is a non-empty string.
  if (entry.contains("covered") && entry["covered"].is_string() && !entry["covered"].get<std::string>().empty())
    title += " — " + entry["covered"].get<std::string>();
  return title;
}

}  // namespace app
