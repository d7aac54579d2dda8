// Several workstations on one head office, and runs stopped in the middle.
//
// Run: build/export_stress [--mode mixed|gap|offices] [--signal KILL|TERM|INT|HUP]
//                          [--rounds N] [--stores N] [--days N] [--tickets N] [--seed N] [--keep]
//
// mixed (the default): on one generated head office, each round starts at once, as
// separate zabowin processes: two accounting exports with "skip exported days" over
// overlapping store sets, an import of an interchange file of the office itself (the
// same values again; it holds the records while it runs), an interchange export and a
// DXR export. One of them is killed (SIGKILL or SIGTERM) after a random delay.
//
// gap: each round exports one sales day (skipping the days already exported), and the
// run is sent --signal at the instant its file appears under a name: its final name
// (odd rounds: between the rename and the end of the run) or its pending name (even
// rounds: between the staging and the commit). The next round finishes what it left.
//
// offices: two head offices (disjoint sales dates) whose controls continue one file of a
// shared folder at once, a store more of each per round.
//
// A last accounting export (or control) of each office then runs alone. The files under
// their final names and the records are then checked:
//   - files incomplete: a CSV day block whose checksum and length differ from the day's
//     CONTROLEXPORT record; an interchange line without its 26 columns or its CRLF; a
//     DXR file without its closing record and count;
//   - days lost: a complete day never exported;
//   - days doubled: a day in more than one CSV file, or twice in one;
//   - recorded without a file: a day with lines recorded as exported and in no file;
//   - in a file without its record: a day block whose day has no CONTROLEXPORT record.
// Prints one line of counts; exits 1 when any of them is not 0.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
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
  std::string mode = "mixed";
  int signal_number = SIGKILL;  // gap mode
  int rounds = 20, stores = 20, days = 60, tickets = 100;
  unsigned seed = 1;
  bool keep = false;
};

struct Counts {
  int lost = 0, doubled = 0, incomplete = 0, recorded_without_file = 0, file_without_record = 0;
  int stops = 0;  // gap mode: runs stopped at the instant their file appeared
  bool clean() const {
    return lost == 0 && doubled == 0 && incomplete == 0 && recorded_without_file == 0 && file_without_record == 0;
  }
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

// One generated head office of the stress: its folder, stores and sales dates.
struct Office {
  std::string dir;
  std::vector<int> stores;
  std::vector<std::string> dates;  // yyyy-mm-dd, oldest first
};

// Waits for a file to appear under a name in a folder (renamed into it), as the
// instant to stop the run that publishes it.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  // True when a name ending in `suffix` appeared before `pid` ended (or 30 s passed).
  bool wait_for(const std::string& suffix, pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    alignas(inotify_event) char buffer[8192];
    while (fd_ >= 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd p = {fd_, POLLIN, 0};
      if (::poll(&p, 1, 5) > 0) {
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
          auto* event = reinterpret_cast<inotify_event*>(buffer + at);
          std::string name = event->len ? event->name : "";
          if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
          at += ssize_t(sizeof(inotify_event) + event->len);
        }
      }
      siginfo_t info{};
      if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return false;
    }
    return false;
  }

 private:
  int fd_;
};

class Stress {
 public:
  explicit Stress(const Options& o) : o_(o), random_(o.seed) {}

  bool prepare();
  void round(int number);
  Counts check();
  const std::string& folder() const { return root_; }

 private:
  bool make_office(const std::string& name, unsigned seed, const std::string& until);
  bool prepare_import();
  void mixed_round(int number);
  void gap_round(int number);
  void offices_round(int number);
  void check_csv(Counts& counts);
  void check_store_files(Counts& counts);

  Options o_;
  std::mt19937 random_;
  std::string root_;  // the offices and their shared export folder
  std::string out_;
  std::vector<Office> offices_;
  std::string inbox_file_;
  std::string sub_family_;  // a sub-family of the office, for the import
  std::string mapping_;     // every store under its own code: "10=10,17=17"
  int stops_ = 0;
};

bool Stress::make_office(const std::string& name, unsigned seed, const std::string& until) {
  Office office{root_ + "/" + name, {}, {}};
  std::vector<std::string> args = {"demo-data", "--stores", std::to_string(o_.stores), "--days", std::to_string(o_.days),
                                   "--tickets", std::to_string(o_.tickets), "--seed", std::to_string(seed)};
  if (!until.empty()) args.insert(args.end(), {"--until", until});
  if (finish(start(office.dir, {"init"})) != 0 || finish(start(office.dir, args)) != 0) return false;
  for (const json& store : json::parse(output_of(office.dir, "dump MAGASIN"))) office.stores.push_back(store["CODE_MAG"]);
  std::set<std::string> dates;
  for (const json& day : json::parse(output_of(office.dir, "dump ENTVTE")))
    dates.insert(day["DATE_ENT"].get<std::string>());
  office.dates.assign(dates.begin(), dates.end());
  if (office.dates.empty() || office.stores.empty()) return false;
  offices_.push_back(office);
  return true;
}

bool Stress::prepare() {
  root_ = (fs::temp_directory_path() / ("zabo-stress-" + std::to_string(getpid()))).string();
  out_ = root_ + "/out";
  fs::remove_all(root_);
  fs::create_directories(out_);
  if (o_.mode == "offices")  // sales dates two years apart: a day block tells its office
    return make_office("office1", o_.seed, "2010-06-30") && make_office("office2", o_.seed + 1, "2012-06-30");
  if (!make_office("office", o_.seed, "")) return false;
  return o_.mode != "mixed" || prepare_import();
}

// The interchange file of the first store, imported again every round.
bool Stress::prepare_import() {
  const Office& office = offices_[0];
  for (int code : office.stores) {
    std::string c = std::to_string(code);
    mapping_ += (mapping_.empty() ? "" : ",") + c + "=" + c;
  }
  json families = json::parse(output_of(office.dir, "dump SOUS_FAMILLE"));
  if (families.empty()) return false;
  sub_family_ = families[0]["CODE_RFS"];
  fs::create_directories(root_ + "/inbox");
  std::string first = std::to_string(office.stores.at(0));
  if (finish(start(office.dir, {"export-interchange", "--days", std::to_string(o_.days), "--stores", first, "--dir",
                                root_ + "/inbox", "--map", first + "=" + first})) != 0)
    return false;
  for (const auto& entry : fs::directory_iterator(root_ + "/inbox")) inbox_file_ = entry.path().string();
  return !inbox_file_.empty();
}

void Stress::round(int number) {
  if (o_.mode == "gap")
    gap_round(number);
  else if (o_.mode == "offices")
    offices_round(number);
  else
    mixed_round(number);
}

void Stress::mixed_round(int number) {
  const Office& office = offices_[0];
  // Each round reaches further: its exports find days never exported, and the days of
  // the rounds before that a stopped run left.
  size_t reach = std::max<size_t>(1, office.dates.size() * size_t(number) / size_t(o_.rounds));
  const std::string last_day = office.dates[std::min(reach, office.dates.size()) - 1];
  const std::string all = join(office.stores, 0, office.stores.size());
  const std::string half = join(office.stores, office.stores.size() / 2, office.stores.size());
  std::vector<std::vector<std::string>> runs = {
      {"export-accounting", "--from", "01/01/1900", "--to", last_day, "--stores", all, "--skip-exported", "--dir", out_},
      {"export-accounting", "--from", "01/01/1900", "--to", last_day, "--stores", half, "--skip-exported", "--dir",
       out_},
      {"import", inbox_file_, "--rfs", sub_family_, "--keep-rfs", "--no-stock"},
      {"export-interchange", "--days", "10", "--stores", half, "--dir", out_, "--map", mapping_},
      {"export-dxr", "--id", "ST" + std::to_string(number), "--company", "ZB", "--days", "10", "--stores", half,
       "--dir", out_, "--map", mapping_},
  };
  std::shuffle(runs.begin(), runs.end(), random_);
  std::vector<pid_t> pids;
  for (const auto& args : runs) {
    pids.push_back(start(office.dir, args));
    std::this_thread::sleep_for(std::chrono::milliseconds(random_() % 200));
  }
  size_t victim = random_() % pids.size();
  std::this_thread::sleep_for(std::chrono::milliseconds(50 + random_() % 1500));
  ::kill(pids[victim], random_() % 2 ? SIGKILL : SIGTERM);
  for (pid_t pid : pids) finish(pid);
}

// One day exported, and the run stopped the instant its file appears: under its final
// name (odd rounds) or its pending name (even rounds, before the commit).
void Stress::gap_round(int number) {
  const Office& office = offices_[0];
  const std::string day = office.dates[size_t(number - 1) % office.dates.size()];
  FolderWatch watch(out_);
  pid_t pid = start(office.dir, {"export-accounting", "--from", day, "--to", day, "--skip-exported", "--dir", out_});
  if (watch.wait_for(number % 2 == 1 ? ".CSV" : ".pub", pid)) {
    ::kill(pid, o_.signal_number);
    ++stops_;
  }
  finish(pid);
}

// Both offices' controls continue one shared file at once, a store more of each a round.
void Stress::offices_round(int number) {
  std::vector<pid_t> pids;
  for (const Office& office : offices_) {
    int store = office.stores[size_t(number - 1) % office.stores.size()];
    pids.push_back(start(office.dir, {"control", "--file", out_ + "/CONTROL.CSV", "--stores", std::to_string(store)}));
  }
  for (pid_t pid : pids) finish(pid);
}

Counts Stress::check() {
  // The last run of each office alone exports whatever the stopped runs left.
  for (const Office& office : offices_) {
    if (o_.mode == "offices")
      finish(start(office.dir, {"control", "--file", out_ + "/CONTROL.CSV"}));
    else
      finish(start(office.dir, {"export-accounting", "--from", "01/01/1900", "--to", "31/12/2099", "--skip-exported",
                                "--dir", out_}));
  }
  Counts counts;
  counts.stops = stops_;
  check_csv(counts);
  check_store_files(counts);
  return counts;
}

// A day block of a CSV file: its day (date yyyymmdd, store), checksum and length.
struct Block {
  std::pair<int, int> day;
  uint32_t crc = 0, length = 0;
  bool starts_with_day = false;
};

std::vector<Block> csv_blocks(const fs::path& file, Counts& counts) {
  bool whole = true;
  std::vector<std::string> lines = crlf_lines(read_all(file), whole);
  if (!whole) ++counts.incomplete;
  std::vector<Block> blocks;
  for (size_t i = 0; i < lines.size();) {
    Block b;
    b.starts_with_day = lines[i].rfind("E;", 0) == 0;
    b.day = {std::atoi(lines[i].c_str() + 2), std::atoi(lines[i].c_str() + 11)};
    size_t end = i + 1;
    while (end < lines.size() && lines[end].rfind("E;", 0) != 0) ++end;
    for (size_t l = i; l < end; ++l) {
      b.crc = plugin::DONNEECRC32(b.crc, lines[l]);
      b.length += uint32_t(lines[l].size());
    }
    blocks.push_back(b);
    i = end;
  }
  return blocks;
}

void Stress::check_csv(Counts& counts) {
  struct Day {
    int office, no_ent;
    bool complete;
  };
  std::map<std::pair<int, int>, Day> days;                                 // (date, store) -> day
  std::vector<std::map<int, std::pair<uint32_t, uint32_t>>> recorded(offices_.size());  // NO_ENT -> values
  std::vector<std::map<int, int>> found(offices_.size());                  // NO_ENT -> blocks in files
  for (size_t o = 0; o < offices_.size(); ++o) {
    for (json& day : json::parse(output_of(offices_[o].dir, "dump ENTVTE"))) {
      std::string date = day["DATE_ENT"];
      date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
      days[{std::stoi(date), day["CODE_MAG"].get<int>()}] = {int(o), day["NO_ENT"].get<int>(), day["ETAT"] == 2};
    }
    for (const json& r : json::parse(output_of(offices_[o].dir, "dump CONTROLEXPORT")))
      recorded[o][r["NO_ENT"]] = {r["CRC32"].get<uint32_t>(), r["LONGUEUR"].get<uint32_t>()};
  }
  for (const auto& entry : fs::directory_iterator(out_)) {
    std::string name = entry.path().filename().string();
    if (name[0] == '.' || entry.path().extension() != ".CSV" || name.rfind("VTEN", 0) == 0) continue;
    for (const Block& b : csv_blocks(entry.path(), counts)) {
      auto day = days.find(b.day);
      if (!b.starts_with_day || day == days.end()) {
        ++counts.incomplete;
        continue;
      }
      const Day& d = day->second;
      ++found[d.office][d.no_ent];
      auto r = recorded[d.office].find(d.no_ent);
      if (r == recorded[d.office].end())
        ++counts.file_without_record;
      else if (r->second != std::make_pair(b.crc, b.length))
        ++counts.incomplete;
    }
  }
  for (const auto& [key, d] : days) {
    auto r = recorded[d.office].find(d.no_ent);
    int in_files = found[d.office][d.no_ent];
    if (d.complete && r == recorded[d.office].end()) ++counts.lost;  // never exported
    if (r != recorded[d.office].end() && r->second.second > 0 && in_files == 0) ++counts.recorded_without_file;
    if (in_files > 1) counts.doubled += in_files - 1;
  }
}

void Stress::check_store_files(Counts& counts) {
  for (const auto& entry : fs::directory_iterator(out_)) {
    std::string name = entry.path().filename().string();
    if (name[0] == '.' || (entry.path().extension() == ".CSV" && name.rfind("VTEN", 0) != 0)) continue;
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

int signal_of(const std::string& name) {
  if (name == "KILL") return SIGKILL;
  if (name == "TERM") return SIGTERM;
  if (name == "INT") return SIGINT;
  if (name == "HUP") return SIGHUP;
  return 0;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto number = [&](auto& field) {
      if (i + 1 >= argc) return false;
      field = static_cast<std::remove_reference_t<decltype(field)>>(std::atoll(argv[++i]));
      return true;
    };
    auto text = [&](std::string& field) {
      if (i + 1 >= argc) return false;
      field = argv[++i];
      return true;
    };
    std::string signal_name;
    bool ok = a == "--mode"      ? text(o.mode)
              : a == "--signal"  ? text(signal_name) && (o.signal_number = signal_of(signal_name)) != 0
              : a == "--rounds"  ? number(o.rounds)
              : a == "--stores"  ? number(o.stores)
              : a == "--days"    ? number(o.days)
              : a == "--tickets" ? number(o.tickets)
              : a == "--seed"    ? number(o.seed)
              : a == "--keep"    ? (o.keep = true)
                                 : false;
    if (!ok) return false;
  }
  bool known_mode = o.mode == "mixed" || o.mode == "gap" || o.mode == "offices";
  return known_mode && o.rounds > 0 && o.stores > 0 && o.days > 0 && o.tickets > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::cerr << "usage: export_stress [--mode mixed|gap|offices] [--signal KILL|TERM|INT|HUP] [--rounds N]\n"
                 "                     [--stores N] [--days N] [--tickets N] [--seed N] [--keep]\n";
    return 2;
  }
  Stress stress(o);
  if (!stress.prepare()) {
    std::cerr << "export_stress: the head offices could not be made in " << stress.folder() << "\n";
    return 2;
  }
  for (int r = 1; r <= o.rounds; ++r) {
    stress.round(r);
    std::cerr << "\rround " << r << "/" << o.rounds << std::flush;
  }
  std::cerr << "\n";
  Counts c = stress.check();
  std::cout << o.mode << ", rounds " << o.rounds;
  if (o.mode == "gap") std::cout << " (" << c.stops << " stopped at the instant)";
  std::cout << ": days lost " << c.lost << ", days doubled " << c.doubled << ", files incomplete " << c.incomplete
            << ", recorded without a file " << c.recorded_without_file << ", in a file without its record "
            << c.file_without_record << "\n";
  if (o.keep)
    std::cout << "head offices kept in " << stress.folder() << "\n";
  else
    fs::remove_all(stress.folder());
  return c.clean() ? 0 : 1;
}
