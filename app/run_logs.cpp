/*
 * Lists the run logs in LOG/ and prints them. run_logs gathers each file's name and first line,
 * newest first. print_run_logs prints one text line per log, or a single JSON object, each titled
 * through the journal entry. print_run_log prints the newest log whose name starts with the given
 * text.
 */
#include "app/run_logs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_support.h"
#include "app/run_journal.h"
#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/runtime/paths.h"

namespace app {
namespace {

struct RunLog {
  std::string name;   // "20100604-093015-001_O.INF"
  std::string title;  // the log's first line
};

// Any other ending, "1.TXT" among them, counts as still running.
std::string outcome_of(const std::string& name) {
  if (name.size() >= 5 && name.compare(name.size() - 5, 5, "O.INF") == 0) return "ok";
  if (name.size() >= 5 && name.compare(name.size() - 5, 5, "E.INF") == 0) return "errors";
  return "running";
}

// "2010-06-04 09:30:15" from the log's name.
std::string started(const std::string& name) {
  // "20100604-093015-001_O.INF" gives "2010-06-04 09:30:15"; a name shorter than 15 characters is
  // returned as it is.
  if (name.size() < 15) return name;
  return name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + " " + name.substr(9, 2) + ":" +
         name.substr(11, 2) + ":" + name.substr(13, 2);
}

// The logs, newest first; false (printed) when LOG/ or a log cannot be read: a list
// without some of the runs is not shown as the list of runs. No LOG/ is no run yet.
bool run_logs(std::vector<RunLog>& logs) {
  std::vector<host::FolderEntry> entries = host::list_folder("LOG/*_*.*");
  // A missing LOG/ leaves the list empty and still succeeds.
  if (host::ERRORCODE() != 0 && host::ERRORCODE() != host::kFileNotFound) {
    std::cerr << "zabowin: cannot read the run logs in " << shown_path("LOG") << ": " << host::to_utf8(host::ERROR())
              << "\n";
    return false;
  }
  for (const host::FolderEntry& e : entries) {
    RunLog log{host::to_utf8(e.name), ""};
    std::ifstream in("LOG/" + log.name, std::ios::binary);
    // An empty file fails getline without setting bad, so it is kept with an empty title; only an
    // open or read failure stops the listing.
    if (!in || (!std::getline(in, log.title) && in.bad())) {
      std::cerr << "zabowin: cannot read the log " << shown_path("LOG/" + e.name) << ": " << std::strerror(errno)
                << "\n";
      return false;
    }
    logs.push_back(log);
  }
  // Names begin with the date and time: newest first is the reverse order of names.
  std::sort(logs.begin(), logs.end(), [](const RunLog& a, const RunLog& b) { return a.name > b.name; });
  return true;
}

}  // namespace

int print_run_logs(bool json) {
  std::vector<RunLog> logs;
  if (!run_logs(logs)) return 1;
  nlohmann::json list = nlohmann::json::array();
  for (const RunLog& log : logs) {
    std::string title = journal_title(log.name, log.title);
    if (!json) {
      std::cout << started(log.name) << "  " << outcome_of(log.name) << "  LOG/" << log.name << "  " << title << "\n";
      continue;
    }
    // value() supplies a default when the key is absent; "command" is null without an entry.
    nlohmann::json entry = journal_entry(log.name);
    list.push_back({{"name", log.name},
                    {"path", shown_path("LOG/" + host::from_utf8_lossy(log.name))},
                    {"started", started(log.name)},
                    {"outcome", outcome_of(log.name)},
                    {"title", entry.is_null() ? log.title : entry.value("title", log.title)},
                    {"covered", entry.is_null() ? "" : entry.value("covered", "")},
                    {"command", entry.is_null() ? nlohmann::json(nullptr) : entry.value("command", nlohmann::json())}});
  }
  // The object is printed after the loop, so no logs gives {"logs":[]}.
  if (json) std::cout << nlohmann::json{{"logs", list}}.dump() << "\n";
  return 0;
}

int print_run_log(const std::string& name) {
  std::vector<RunLog> logs;
  if (!run_logs(logs)) return 1;
  // On the newest-first list a prefix matching several logs picks the newest, and an empty name
  // picks the newest log of all.
  auto it = std::find_if(logs.begin(), logs.end(), [&](const RunLog& l) { return l.name.rfind(name, 0) == 0; });
  if (it == logs.end()) {
    std::cerr << "zabowin: " << (name.empty() ? "no run log in LOG/" : "no run log named " + name + " in LOG/") << "\n";
    return 1;
  }
  std::ifstream in("LOG/" + it->name, std::ios::binary);
  if (!in) {
    std::cerr << "zabowin: cannot read the log " << shown_path(host::from_utf8_lossy("LOG/" + it->name)) << ": "
              << std::strerror(errno) << "\n";
    return 1;
  }
  // The whole file is copied to standard output as it is.
  std::cout << in.rdbuf();
  return 0;
}

}  // namespace app
