// Several workstations on one head office, and runs stopped in the middle.
//
// Run: build/export_stress [--rounds N] [--stores N] [--days N] [--tickets N] [--seed N] [--keep]
//
// On one generated head office, each round starts at once, as separate zabowin processes:
// two accounting exports with "skip exported days" over overlapping store sets, an
// import of an interchange file of the office itself (the same values again; it holds
// the records while it runs), an interchange export and a DXR export. One of them is
// killed (SIGKILL or SIGTERM) after a random delay. A last accounting export then runs
// alone. The files under their final names and the records are then checked:
//   - files incomplete: a CSV day block whose checksum and length differ from the day's
//     CONTROLEXPORT record, or that has no record; an interchange line without its 26
//     columns or its CRLF; a DXR file without its closing record and count;
//   - days lost: a complete day never exported, or recorded yet in no CSV file;
//   - days doubled: a day in more than one CSV file.
// Prints one line of counts; exits 1 when any of them is not 0.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export_compta/checksum.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Options {
  int rounds = 20, stores = 20, days = 60, tickets = 100;
  unsigned seed = 1;
  bool keep = false;
};

struct Counts {
  int lost = 0, doubled = 0, incomplete = 0;
};

std::string zabowin_path() {
  fs::path self = fs::read_symlink("/proc/self/exe");
  return (self.parent_path() / "zabowin").string();
}

// Starts zabowin with `args` in `office`, its output thrown away; returns its process id.
pid_t start(const std::string& office, const std::vector<std::string>& args) {
  std::vector<std::string> all = {zabowin_path(), "-C", office};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int finish(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs zabowin and returns what it printed on standard output.
std::string output_of(const std::string& office, const std::string& args) {
  std::string command = zabowin_path() + " -C " + office + " " + args + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[65536];
  size_t n;
  while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pipe) pclose(pipe);
  return out;
}

std::string join(const std::vector<int>& codes, size_t from, size_t to) {
  std::string list;
  for (size_t i = from; i < to && i < codes.size(); ++i) list += (list.empty() ? "" : ",") + std::to_string(codes[i]);
  return list;
}

std::vector<std::string> crlf_lines(const std::string& text, bool& whole) {
  std::vector<std::string> lines;
  size_t start = 0;
  whole = true;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      whole = false;
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Columns of an interchange line, ";" inside double quotes not counted.
int columns(const std::string& line) {
  int n = 1;
  bool quoted = false;
  for (char c : line) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ';' && !quoted)
      ++n;
  }
  return n;
}

class Stress {
 public:
  explicit Stress(const Options& o) : o_(o), random_(o.seed) {}

  bool prepare();
  void round(int number);
  Counts check();
  const std::string& office() const { return office_; }

 private:
  void check_csv(Counts& counts);
  void check_store_files(Counts& counts);

  Options o_;
  std::mt19937 random_;
  std::string office_;
  std::vector<int> stores_;
  std::string inbox_file_;
  std::string sub_family_;          // a sub-family of the office, for the import
  std::string mapping_;             // every store under its own code: "10=10,17=17"
  std::vector<std::string> dates_;  // the sales dates, oldest first (yyyy-mm-dd)
};

bool Stress::prepare() {
  office_ = (fs::temp_directory_path() / ("zabo-stress-" + std::to_string(getpid()))).string();
  fs::remove_all(office_);
  if (finish(start(office_, {"init"})) != 0) return false;
  if (finish(start(office_, {"demo-data", "--stores", std::to_string(o_.stores), "--days", std::to_string(o_.days),
                             "--tickets", std::to_string(o_.tickets), "--seed", std::to_string(o_.seed)})) != 0)
    return false;
  for (const json& store : json::parse(output_of(office_, "dump MAGASIN"))) {
    stores_.push_back(store["CODE_MAG"]);
    std::string code = std::to_string(stores_.back());
    mapping_ += (mapping_.empty() ? "" : ",") + code + "=" + code;
  }
  std::set<std::string> dates;
  for (const json& day : json::parse(output_of(office_, "dump ENTVTE")))
    dates.insert(day["DATE_ENT"].get<std::string>());
  dates_.assign(dates.begin(), dates.end());
  if (dates_.empty()) return false;
  json families = json::parse(output_of(office_, "dump SOUS_FAMILLE"));
  if (families.empty()) return false;
  sub_family_ = families[0]["CODE_RFS"];
  fs::create_directories(office_ + "/out");
  fs::create_directories(office_ + "/inbox");
  // The interchange file of the first store, imported again every round.
  std::string first = std::to_string(stores_.at(0));
  if (finish(start(office_, {"export-interchange", "--days", std::to_string(o_.days), "--stores", first, "--dir",
                             office_ + "/inbox", "--map", first + "=" + first})) != 0)
    return false;
  for (const auto& entry : fs::directory_iterator(office_ + "/inbox")) inbox_file_ = entry.path().string();
  return !inbox_file_.empty();
}

void Stress::round(int number) {
  // Each round reaches further: its exports find days never exported, and the days of
  // the rounds before that a stopped run left.
  size_t reach = std::max<size_t>(1, dates_.size() * size_t(number) / size_t(o_.rounds));
  const std::string last_day = dates_[reach - 1];
  const std::string all = join(stores_, 0, stores_.size());
  const std::string half = join(stores_, stores_.size() / 2, stores_.size());
  std::vector<std::vector<std::string>> runs = {
      {"export-accounting", "--from", "01/01/1900", "--to", last_day, "--stores", all, "--skip-exported", "--dir",
       office_ + "/out"},
      {"export-accounting", "--from", "01/01/1900", "--to", last_day, "--stores", half, "--skip-exported", "--dir",
       office_ + "/out"},
      {"import", inbox_file_, "--rfs", sub_family_, "--keep-rfs", "--no-stock"},
      {"export-interchange", "--days", "10", "--stores", half, "--dir", office_ + "/out", "--map", mapping_},
      {"export-dxr", "--id", "ST" + std::to_string(number), "--company", "ZB", "--days", "10", "--stores", half,
       "--dir", office_ + "/out", "--map", mapping_},
  };
  std::shuffle(runs.begin(), runs.end(), random_);
  std::vector<pid_t> pids;
  for (const auto& args : runs) {
    pids.push_back(start(office_, args));
    std::this_thread::sleep_for(std::chrono::milliseconds(random_() % 200));
  }
  size_t victim = random_() % pids.size();
  std::this_thread::sleep_for(std::chrono::milliseconds(50 + random_() % 1500));
  ::kill(pids[victim], random_() % 2 ? SIGKILL : SIGTERM);
  for (pid_t pid : pids) finish(pid);
}

Counts Stress::check() {
  // The last run alone exports whatever the stopped runs left.
  finish(start(office_, {"export-accounting", "--from", "01/01/1900", "--to", "31/12/2099", "--skip-exported", "--dir",
                         office_ + "/out"}));
  Counts counts;
  check_csv(counts);
  check_store_files(counts);
  return counts;
}

void Stress::check_csv(Counts& counts) {
  std::map<std::pair<int, int>, json> days;               // (date yyyymmdd, store) -> ENTVTE record
  std::map<int, std::pair<uint32_t, uint32_t>> recorded;  // NO_ENT -> (CRC32, LONGUEUR)
  for (json& day : json::parse(output_of(office_, "dump ENTVTE"))) {
    std::string date = day["DATE_ENT"];
    date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
    days[{std::stoi(date), day["CODE_MAG"].get<int>()}] = day;
  }
  for (const json& r : json::parse(output_of(office_, "dump CONTROLEXPORT")))
    recorded[r["NO_ENT"]] = {r["CRC32"].get<uint32_t>(), r["LONGUEUR"].get<uint32_t>()};

  std::map<int, int> found;  // NO_ENT -> CSV files holding it
  for (const auto& entry : fs::directory_iterator(office_ + "/out")) {
    std::string name = entry.path().filename().string();
    if (name.rfind("VTE", 0) != 0 || entry.path().extension() != ".CSV") continue;
    bool whole = true;
    std::vector<std::string> lines = crlf_lines(read_all(entry.path()), whole);
    if (!whole) ++counts.incomplete;
    for (size_t i = 0; i < lines.size();) {
      size_t end = i + 1;
      while (end < lines.size() && lines[end].rfind("E;", 0) != 0) ++end;
      uint32_t crc = 0, length = 0;
      for (size_t l = i; l < end; ++l) {
        crc = plugin::DONNEECRC32(crc, lines[l]);
        length += uint32_t(lines[l].size());
      }
      auto day = days.find({std::atoi(lines[i].c_str() + 2), std::atoi(lines[i].c_str() + 11)});
      if (lines[i].rfind("E;", 0) != 0 || day == days.end()) {
        ++counts.incomplete;
      } else {
        int no_ent = (*day).second["NO_ENT"];
        ++found[no_ent];
        auto r = recorded.find(no_ent);
        if (r == recorded.end() || r->second != std::make_pair(crc, length)) ++counts.incomplete;
      }
      i = end;
    }
  }
  for (const auto& [key, day] : days) {
    int no_ent = day["NO_ENT"];
    bool complete = day["ETAT"] == 2;
    auto r = recorded.find(no_ent);
    bool has_lines = r != recorded.end() && r->second.second > 0;
    if (complete && r == recorded.end())
      ++counts.lost;  // never exported
    else if (has_lines && found[no_ent] == 0)
      ++counts.lost;  // recorded, in no file
    if (found[no_ent] > 1) counts.doubled += found[no_ent] - 1;
  }
}

void Stress::check_store_files(Counts& counts) {
  for (const auto& entry : fs::directory_iterator(office_ + "/out")) {
    std::string name = entry.path().filename().string();
    if (name[0] == '.' || (name.rfind("VTE", 0) == 0 && entry.path().extension() == ".CSV")) continue;
    bool whole = true;
    std::vector<std::string> lines = crlf_lines(read_all(entry.path()), whole);
    bool ok = whole && !lines.empty();
    if (name.rfind("VTEN", 0) == 0) {
      for (const std::string& l : lines) ok = ok && columns(l) == 26;
    } else if (ok) {
      // DXR: the closing record of 20 characters counts every record of the file.
      const std::string& closing = lines.back();
      ok = closing.size() == 20 && std::atoi(closing.c_str() + 8) == int(lines.size());
    }
    if (!ok) ++counts.incomplete;
  }
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto number = [&](auto& field) {
      if (i + 1 >= argc) return false;
      field = static_cast<std::remove_reference_t<decltype(field)>>(std::atoll(argv[++i]));
      return true;
    };
    bool ok = a == "--rounds"    ? number(o.rounds)
              : a == "--stores"  ? number(o.stores)
              : a == "--days"    ? number(o.days)
              : a == "--tickets" ? number(o.tickets)
              : a == "--seed"    ? number(o.seed)
              : a == "--keep"    ? (o.keep = true)
                                 : false;
    if (!ok) return false;
  }
  return o.rounds > 0 && o.stores > 0 && o.days > 0 && o.tickets > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::cerr << "usage: export_stress [--rounds N] [--stores N] [--days N] [--tickets N] [--seed N] [--keep]\n";
    return 2;
  }
  Stress stress(o);
  if (!stress.prepare()) {
    std::cerr << "export_stress: the head office could not be made in " << stress.office() << "\n";
    return 2;
  }
  for (int r = 1; r <= o.rounds; ++r) {
    stress.round(r);
    std::cerr << "\rround " << r << "/" << o.rounds << std::flush;
  }
  std::cerr << "\n";
  Counts c = stress.check();
  std::cout << "rounds " << o.rounds << ": days lost " << c.lost << ", days doubled " << c.doubled
            << ", files incomplete " << c.incomplete << "\n";
  if (o.keep)
    std::cout << "head office kept in " << stress.office() << "\n";
  else
    fs::remove_all(stress.office());
  return c.lost == 0 && c.doubled == 0 && c.incomplete == 0 ? 0 : 1;
}
