#include "app/run_report.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

namespace app {
namespace {

using nlohmann::json;

// "04/06/2010" as "2010-06-04".
std::string iso(const std::string& day, const std::string& month, const std::string& year) {
  return year + "-" + month + "-" + day;
}

json sale(const std::smatch& m, size_t first) {
  std::string date = m[first].str();
  std::string iso_date = date.size() == 10 ? iso(date.substr(0, 2), date.substr(3, 2), date.substr(6, 4)) : date;
  return {{"date", iso_date},
          {"store", std::stoi(m[first + 1].str())},
          {"till", std::stoi(m[first + 2].str())},
          {"ticket", std::stoi(m[first + 3].str())}};
}

// The import's closing summary line, as numbers; null when the line is not one.
json summary_counts(const std::string& line) {
  long days = 0, ta = 0, tc = 0, td = 0, la = 0, lc = 0, ld = 0, articles = 0;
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

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

json file_entry(const std::string& path) {
  struct stat st;
  int64_t bytes = ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
  int64_t lines = 0;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) ++lines;
  return {{"path", path}, {"bytes", bytes}, {"lines", lines}};
}

}  // namespace

std::string message_line(const std::string& utf8_text) {
  std::string line;
  for (char c : utf8_text) line += c == '|' ? std::string(" | ") : std::string(1, c);
  return line;
}

json log_facts(const std::vector<std::string>& log_lines) {
  static const std::regex exported(R"(^Exportation de la journée : (\d\d)/(\d\d)/(\d{4}) Magasin : (\d+)$)");
  static const std::regex refused(
      R"(^Erreur exportation de la journée : (\d\d)/(\d\d)/(\d{4}) Magasin : (\d+), (.*)$)");
  static const std::regex refused_line(R"(^Erreur ligne (\d+) : (.*), la ligne est ignorée$)");
  static const std::string kSale = R"(de la Vente du (\S+) magasin (\d+) caisse (\d+) débit (\d+)$)";
  static const std::regex ticket_deleted("^Suppression du débit " + kSale);
  static const std::regex ticket_changed("^Modification du débit " + kSale);
  static const std::regex line_deleted(R"(^Suppression du détail vente n° (\d+) )" + kSale);
  static const std::regex line_changed(R"(^Modification du détail vente n° (\d+) )" + kSale);

  json facts = {{"days_exported", json::array()}, {"days_refused", json::array()}, {"errors", json::array()}};
  json import = {{"refused_lines", json::array()},
                 {"tickets_deleted", json::array()},
                 {"tickets_changed", json::array()},
                 {"lines_deleted", json::array()},
                 {"lines_changed", json::array()}};
  bool is_import = false;
  for (const std::string& line : log_lines) {
    std::smatch m;
    if (line.rfind("Erreur", 0) == 0) facts["errors"].push_back(line);
    if (line.rfind("Importation de : ", 0) == 0) is_import = true;
    if (std::regex_match(line, m, exported)) {
      facts["days_exported"].push_back({{"date", iso(m[1], m[2], m[3])}, {"store", std::stoi(m[4].str())}});
    } else if (std::regex_match(line, m, refused)) {
      facts["days_refused"].push_back(
          {{"date", iso(m[1], m[2], m[3])}, {"store", std::stoi(m[4].str())}, {"reason", m[5].str()}});
    } else if (std::regex_match(line, m, refused_line)) {
      import["refused_lines"].push_back({{"line", std::stoll(m[1].str())}, { "reason", m[2].str() }});
    } else if (std::regex_match(line, m, ticket_deleted)) {
      import["tickets_deleted"].push_back(sale(m, 1));
    } else if (std::regex_match(line, m, ticket_changed)) {
      import["tickets_changed"].push_back(sale(m, 1));
    } else if (std::regex_match(line, m, line_deleted)) {
      json l = sale(m, 2);
      l["position"] = std::stoi(m[1].str());
      import["lines_deleted"].push_back(l);
    } else if (std::regex_match(line, m, line_changed)) {
      json l = sale(m, 2);
      l["position"] = std::stoi(m[1].str());
      import["lines_changed"].push_back(l);
    } else if (json counts = summary_counts(line); !counts.is_null()) {
      import["summary"] = counts;
    }
  }
  // A run that abandoned its export recorded none of the days it logged as it went.
  for (const std::string& line : log_lines)
    if (line.rfind("Exportation abandonnée", 0) == 0) facts["days_exported"] = json::array();
  if (is_import) {
    if (!import.contains("summary")) import["summary"] = nullptr;  // nothing was written
    facts["import"] = import;
  }
  return facts;
}

void print_report(const RunReport& r, bool json_output) {
  std::ostream& text = json_output ? std::cerr : std::cout;
  for (const std::string& m : r.messages) text << "message: " << message_line(m) << "\n";
  for (const std::string& f : r.files) text << "File: " << f << "\n";
  std::vector<std::string> lines = r.log.empty() ? std::vector<std::string>{} : read_lines(r.log);
  json facts = log_facts(lines);
  if (facts.contains("import")) {
    const json& s = facts["import"]["summary"];
    if (r.dry_run) text << "Dry run: nothing was written; the import would have made these changes.\n";
    if (s.is_null()) {
      text << "Nothing was written (the run was taken back).\n";
    } else {
      text << "Sales days: " << s["days_added"] << " added\n"
           << "Tickets: " << s["tickets"]["added"] << " added, " << s["tickets"]["changed"] << " changed, "
           << s["tickets"]["deleted"] << " deleted\n"
           << "Detail lines: " << s["lines"]["added"] << " added, " << s["lines"]["changed"] << " changed, "
           << s["lines"]["deleted"] << " deleted\n"
           << "Stock counters: " << s["articles_changed"] << " articles moved\n";
    }
    // The deletions and the errors, quoted from the log.
    for (const std::string& line : lines)
      if (line.rfind("Suppression", 0) == 0 || line.rfind("Erreur", 0) == 0) text << "log: " << line << "\n";
  }
  if (!r.log.empty()) {
    text << "Log: " << r.log << "\n";
    if (!lines.empty()) text << "log: " << lines.back() << "\n";
  }
  if (!json_output) return;
  json out = {{"command", r.command},   {"outcome", r.status == 0 ? "ok" : r.status == 1 ? "errors" : "refused"},
              {"exit", r.status},       {"log", r.log.empty() ? json(nullptr) : json(r.log)},
              {"messages", r.messages}, {"files", json::array()}};
  if (r.command == "import") out["dry_run"] = r.dry_run;
  for (const std::string& f : r.files) out["files"].push_back(file_entry(f));
  for (auto& [key, value] : facts.items()) out[key] = value;
  std::cout << out.dump() << "\n";
}

}  // namespace app
