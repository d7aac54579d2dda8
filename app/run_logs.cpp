#include "app/run_logs.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "host/base/cp1252.h"
#include "host/runtime/paths.h"

namespace app {
namespace {

struct RunLog {
  std::string name;  // "20100604-093015-001_O.INF"
  std::string title;
};

std::string outcome_of(const std::string& name) {
  if (name.size() >= 5 && name.compare(name.size() - 5, 5, "O.INF") == 0) return "ok";
  if (name.size() >= 5 && name.compare(name.size() - 5, 5, "E.INF") == 0) return "errors";
  return "running";
}

// "2010-06-04 09:30:15" from the log's name.
std::string started(const std::string& name) {
  if (name.size() < 15) return name;
  return name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + " " + name.substr(9, 2) + ":" +
         name.substr(11, 2) + ":" + name.substr(13, 2);
}

std::vector<RunLog> run_logs() {
  std::vector<RunLog> logs;
  for (const host::FolderEntry& e : host::list_folder("LOG/*_*.*")) {
    RunLog log{host::to_utf8(e.name), ""};
    std::ifstream in("LOG/" + log.name, std::ios::binary);
    std::getline(in, log.title);
    logs.push_back(log);
  }
  // Names begin with the date and time: newest first is the reverse order of names.
  std::sort(logs.begin(), logs.end(), [](const RunLog& a, const RunLog& b) { return a.name > b.name; });
  return logs;
}

}  // namespace

int print_run_logs(bool last_only) {
  std::vector<RunLog> logs = run_logs();
  if (last_only) {
    if (logs.empty()) {
      std::cerr << "zabowin: no run log in LOG/\n";
      return 1;
    }
    std::ifstream in("LOG/" + logs.front().name, std::ios::binary);
    std::cout << in.rdbuf();
    return 0;
  }
  for (const RunLog& log : logs)
    std::cout << started(log.name) << "  " << outcome_of(log.name) << "  LOG/" << log.name << "  title: " << log.title
              << "\n";
  return 0;
}

}  // namespace app
