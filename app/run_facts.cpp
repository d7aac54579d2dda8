/*
 * Turns a run's log lines into JSON facts held in RunFacts, either from a finished log
 * (facts_of_log) or live. start_gathering_run_facts installs a listener on the log library that
 * feeds each written line to a RunFacts keyed by the log's absolute path minus its last five
 * characters, so a log's successive outcome names share one entry. facts_of_run reads that map
 * under the mutex and falls back to reading the file. A caller can note the count of gathered logs
 * before a run and pass it to run_logs_written_since to get the logs begun since.
 */
#include "app/run_facts.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>

#include "host/library/log_library.h"

namespace app {
namespace {

using nlohmann::json;

// "04/06/2010" as "2010-06-04".
std::string iso(const std::string& day, const std::string& month, const std::string& year) {
  return year + "-" + month + "-" + day;
}

json sale(const std::smatch& m, size_t first) {
  std::string date = m[first].str();
  // Only a ten-character date is reshaped ("04/06/2010" becomes "2010-06-04"); any other is kept
  // as written. `first` is the group of the date; store, till and ticket follow it.
  std::string iso_date = date.size() == 10 ? iso(date.substr(0, 2), date.substr(3, 2), date.substr(6, 4)) : date;
  return {{"date", iso_date},
          {"store", std::stoi(m[first + 1].str())},
          {"till", std::stoi(m[first + 2].str())},
          {"ticket", std::stoi(m[first + 3].str())}};
}

// The import's closing summary line, as numbers; null when the line is not one.
json summary_counts(const std::string& line) {
  long days = 0, ta = 0, tc = 0, td = 0, la = 0, lc = 0, ld = 0, articles = 0;
  // The literal text, accented bytes included, must match; all eight numbers must be read or the
  // result is null. Text after the last number is not checked.
  if (std::sscanf(line.c_str(),
                  "Bilan : %ld journées ajoutées ; débits : %ld ajoutés, %ld modifiés, %ld supprimés ; détails "
                  "vente : %ld ajoutés, %ld modifiés, %ld supprimés ; articles : %ld compteurs de stock modifiés",
                  &days, &ta, &tc, &td, &la, &lc, &ld, &articles) != 8)
    return nullptr;
  return {{"days_added", days},
          {"tickets", {{"added", ta}, {"changed", tc}, {"deleted", td}}},
          {"lines", {{"added", la}, {"changed", lc}, {"deleted", ld}}},
          {"articles_changed", articles}};
}

// An error line with the day and the store it names, if any.
json error_entry(const std::string& line) {
  // Each search takes the first match anywhere in the line; the store pattern accepts "Magasin :
  // 17" and "magasin 17" alike. The second search overwrites `m`.
  static const std::regex date(R"((\d\d)/(\d\d)/(\d{4}))");
  static const std::regex store(R"([Mm]agasin :? ?(\d+))");
  json e = {{"text", line}, {"date", nullptr}, {"store", nullptr}};
  std::smatch m;
  if (std::regex_search(line, m, date)) e["date"] = iso(m[1], m[2], m[3]);
  if (std::regex_search(line, m, store)) e["store"] = std::stoi(m[1].str());
  return e;
}

// rfind(prefix, 0) == 0 is a starts-with test, used the same way throughout.
bool is_error_line(const std::string& line) { return line.rfind("Erreur", 0) == 0 || line.rfind("Attention", 0) == 0; }

// "2010-06-04" as "04/06".
std::string day_month(const std::string& iso_date) {
  return iso_date.size() == 10 ? iso_date.substr(8, 2) + "/" + iso_date.substr(5, 2) : iso_date;
}

std::string plural(size_t n, const char* one, const char* many) {
  // Only n > 1 takes the plural, so 0 and 1 read "0 journée ajoutée", "1 journée ajoutée".
  return std::to_string(n) + " " + (n > 1 ? many : one);
}

}  // namespace

// Every key starts as an empty list, so to_json never lacks one.
RunFacts::RunFacts()
    : facts_({{"days_exported", json::array()},
              {"days_refused", json::array()},
              {"days_changed", json::array()},
              {"errors", json::array()}}),
      import_(empty_import()) {}

json RunFacts::empty_import() {
  return {{"summary", nullptr},
          {"refused_lines", json::array()},
          {"tickets_deleted", json::array()},
          {"tickets_changed", json::array()},
          {"lines_deleted", json::array()},
          {"lines_changed", json::array()}};
}

// The error, deletion and import-file bookkeeping below runs for every line before the prefix
// filter, so one line can feed two facts: "Erreur exportation de la journée ..." is both an error
// entry and a refused day.
void RunFacts::take(const std::string& line) {
  static const std::regex exported(R"(^Exportation de la journée : (\d\d)/(\d\d)/(\d{4}) Magasin : (\d+)$)");
  static const std::regex refused(
      R"(^Erreur exportation de la journée : (\d\d)/(\d\d)/(\d{4}) Magasin : (\d+), (.*)$)");
  static const std::regex changed(
      R"(^Attention : La jounée du (\d\d)/(\d\d)/(\d{4}) du magasin : (\d+) a été modifié)");
  static const std::regex refused_line(R"(^Erreur ligne (\d+) : (.*), la ligne est ignorée$)");
  static const std::string kSale = R"(de la Vente du (\S+) magasin (\d+) caisse (\d+) débit (\d+)$)";
  static const std::regex ticket_deleted("^Suppression du débit " + kSale);
  static const std::regex ticket_changed("^Modification du débit " + kSale);
  static const std::regex line_deleted(R"(^Suppression du détail vente n° (\d+) )" + kSale);
  static const std::regex line_changed(R"(^Modification du détail vente n° (\d+) )" + kSale);

  std::smatch m;
  if (is_error_line(line)) {
    facts_["errors"].push_back(error_entry(line));
    error_lines_.push_back(line);
  }
  if (line.rfind("Suppression", 0) == 0) deletion_lines_.push_back(line);
  if (line.rfind("Importation de : ", 0) == 0) {
    is_import_ = true;
    import_file_ = line.substr(std::string("Importation de : ").size());
  }
  // A run that abandoned its export recorded none of the days it logged as it went.
  if (line.rfind("Exportation abandonnée", 0) == 0) facts_["days_exported"] = json::array();
  // Only the lines that can say something go through the patterns: a long export writes
  // a line a day, and its facts are gathered while it runs.
  static const char* const kTelling[] = {
      "Exportation de la journée", "Erreur", "Attention", "Suppression", "Modification", "Bilan"};
  if (std::none_of(std::begin(kTelling), std::end(kTelling),
                   [&](const char* prefix) { return line.rfind(prefix, 0) == 0; }))
    return;
  // The first matching pattern wins; "Erreur ligne" cannot match `refused`, which needs
  // "exportation". `changed` is searched, not matched, so text may follow "modifié".
  if (std::regex_match(line, m, exported)) {
    facts_["days_exported"].push_back({{"date", iso(m[1], m[2], m[3])}, {"store", std::stoi(m[4].str())}});
  } else if (std::regex_match(line, m, refused)) {
    facts_["days_refused"].push_back(
        {{"date", iso(m[1], m[2], m[3])}, {"store", std::stoi(m[4].str())}, {"reason", m[5].str()}});
  } else if (std::regex_search(line, m, changed)) {
    facts_["days_changed"].push_back({{"date", iso(m[1], m[2], m[3])}, {"store", std::stoi(m[4].str())}});
  } else if (std::regex_match(line, m, refused_line)) {
    import_["refused_lines"].push_back({{"line", std::stoll(m[1].str())}, {"reason", m[2].str()}});
  } else if (std::regex_match(line, m, ticket_deleted)) {
    import_["tickets_deleted"].push_back(sale(m, 1));
  } else if (std::regex_match(line, m, ticket_changed)) {
    import_["tickets_changed"].push_back(sale(m, 1));
  } else if (std::regex_match(line, m, line_deleted)) {
    // In detail lines group 1 is the detail's position, so the sale's date starts at group 2.
    json l = sale(m, 2);
    l["position"] = std::stoi(m[1].str());
    import_["lines_deleted"].push_back(l);
  } else if (std::regex_match(line, m, line_changed)) {
    json l = sale(m, 2);
    l["position"] = std::stoi(m[1].str());
    import_["lines_changed"].push_back(l);
  } else if (json counts = summary_counts(line); !counts.is_null()) {
    import_["summary"] = counts;
  }
}

// Exported days come first, then refused, then changed; a day named twice appears twice.
std::vector<json> RunFacts::days_named() const {
  std::vector<json> days;
  for (const char* key : {"days_exported", "days_refused", "days_changed"})
    for (const json& d : facts_[key]) days.push_back(d);
  return days;
}

json RunFacts::to_json() const {
  json out = facts_;
  // Import stays null unless an "Importation de : " line was seen.
  out["import"] = is_import_ ? import_ : json(nullptr);
  return out;
}

// With 58 exported and 1 refused the parts are "58 journées exportées" and "1 refusée : 01/12
// magasin 17 — reason", joined by ", ". Only the first refused or changed day is detailed; "…"
// marks more.
std::string RunFacts::summary_fr() const {
  std::vector<std::string> parts;
  if (is_import_) {
    const json& s = import_["summary"];
    if (s.is_null()) {
      parts.push_back("rien n'est enregistré");
    } else {
      parts.push_back(plural(s["days_added"].get<size_t>(), "journée ajoutée", "journées ajoutées"));
      parts.push_back(plural(s["tickets"]["added"].get<size_t>(), "débit ajouté", "débits ajoutés"));
      parts.push_back(plural(s["lines"]["added"].get<size_t>(), "détail ajouté", "détails ajoutés"));
    }
    if (size_t n = import_["refused_lines"].size()) parts.push_back(plural(n, "ligne refusée", "lignes refusées"));
  }
  // Also shown when every day was refused, giving "0 journée exportée".
  if (days_exported() || days_refused())
    parts.push_back(plural(days_exported(), "journée exportée", "journées exportées"));
  if (size_t n = days_refused()) {
    const json& first = facts_["days_refused"][0];
    std::string reason = first["reason"];
    parts.push_back(plural(n, "refusée", "refusées") + " : " + day_month(first["date"]) + " magasin " +
                    std::to_string(first["store"].get<int>()) + " — " + reason + (n > 1 ? "…" : ""));
  }
  if (size_t n = days_changed()) {
    const json& first = facts_["days_changed"][0];
    parts.push_back(plural(n, "journée modifiée", "journées modifiées") +
                    " depuis son exportation : " + day_month(first["date"]) + " magasin " +
                    std::to_string(first["store"].get<int>()) + (n > 1 ? "…" : ""));
  }
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
  // Only the first byte is raised, so a leading digit is left as it is.
  if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

RunFacts facts_of_log(const std::vector<std::string>& lines) {
  RunFacts facts;
  for (const std::string& line : lines) facts.take(line);
  return facts;
}

namespace {

// A log's names differ in their last five characters only ("1.TXT", "O.INF", "E.INF");
// two head offices opened by one process (the demo's) have logs of the same name, so the
// folder counts: a relative path is taken from the current folder.
std::string stem_of(const std::string& log) {
  // From /office, "LOG/20100604-093015-001_O.INF" gives "/office/LOG/20100604-093015-001_"; if
  // getcwd fails the path stays relative.
  std::string path = log;
  if (!path.empty() && path[0] != '/') {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here)) path = std::string(here) + "/" + path;
  }
  return path.size() > 5 ? path.substr(0, path.size() - 5) : path;
}

// Shared by the listener and the readers; `mutex` guards `by_stem` and `logs`.
struct Gathered {
  std::mutex mutex;
  std::map<std::string, RunFacts> by_stem;
  std::vector<std::string> logs;  // first names (absolute), in the order first written
  bool started = false;
};

Gathered& gathered() {
  static Gathered g;
  return g;
}

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

void start_gathering_run_facts() {
  Gathered& g = gathered();
  // Repeat calls install no second listener.
  if (g.started) return;
  g.started = true;
  host::set_log_listener([](const std::string& log, const std::string& line) {
    Gathered& g = gathered();
    std::lock_guard lock(g.mutex);
    std::string stem = stem_of(log);
    auto [it, made] = g.by_stem.try_emplace(stem);
    // A new stem records the name it was first written under: the stem plus that name's last five
    // characters.
    if (made) g.logs.push_back(stem + log.substr(log.size() > 5 ? log.size() - 5 : log.size()));
    it->second.take(line);
  });
}

RunFacts facts_of_run(const std::string& log) {
  Gathered& g = gathered();
  {
    std::lock_guard lock(g.mutex);
    auto it = g.by_stem.find(stem_of(log));
    // Returned by copy, taken while the lock is held.
    if (it != g.by_stem.end()) return it->second;
  }
  // An empty name gives empty facts; an unreadable file yields no lines and so empty facts too.
  return log.empty() ? RunFacts() : facts_of_log(read_lines(log));
}

std::vector<std::string> run_logs_written_since(size_t count) {
  Gathered& g = gathered();
  std::lock_guard lock(g.mutex);
  // With three logs gathered and count 1 the last two are returned; a count at or past the size
  // gives none.
  return count < g.logs.size() ? std::vector<std::string>(g.logs.begin() + long(count), g.logs.end())
                               : std::vector<std::string>();
}

}  // namespace app
