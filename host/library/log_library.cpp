// The host log library: LOGBOTNAMEFILE, BOTLOG, the run logs' names.
#include "host/library/log_library.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/picture.h"
#include "host/base/text.h"
#include "host/runtime/interruption.h"
#include "host/runtime/paths.h"

namespace host {
namespace {

std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}

std::string& current() {
  static std::string path;
  return path;
}

// What became of each log this process named or wrote to (keyed by its path as given).
struct LogState {
  bool kept = true;     // false: never created, or discarded
  std::string failure;  // the first creation or write that failed, with the system's reason
};

std::map<std::string, LogState>& log_states() {
  static std::map<std::string, LogState> states;
  return states;
}

void remember_failure(const std::string& path, const std::string& failure, bool created = true) {
  LogState& state = log_states()[path];
  if (!created) state.kept = false;
  if (state.failure.empty()) state.failure = failure;
}

// Every log named by LOGBOTNAMEFILE in this process, oldest first.
std::vector<std::string>& named() {
  static std::vector<std::string> logs;
  return logs;
}

// Tests only: the bytes logs may still take before their writes fail as on a full disk.
int64_t log_write_limit_for_tests = -1;

// The logs this process created, each held open with an exclusive lock while the
// process lives: another process that can take the lock of a log still named "_1.TXT"
// knows that its run was killed.
std::vector<std::pair<std::string, int>>& held_logs() {
  static std::vector<std::pair<std::string, int>> logs;
  return logs;
}

// Lets go of the logs that have their final name already.
void release_finished_logs() {
  auto& logs = held_logs();
  for (auto it = logs.begin(); it != logs.end();) {
    if (file_exists(it->first)) {
      ++it;
      continue;
    }
    ::close(it->second);
    it = logs.erase(it);
  }
}

// A log of a run whose process ended without renaming it (killed, power lost) gets a
// closing line and its "E.INF" name, so that it never looks like a run still going on
// or a success. A log younger than a few seconds is left alone: its process may not
// have locked it yet.
void close_abandoned_logs() {
  for (const FolderEntry& entry : list_folder("LOG/*_1.TXT")) {
    std::string path = "LOG/" + entry.name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::time(nullptr) - st.st_mtime < 5) continue;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::string line = to_utf8(cp("Erreur : le traitement s'est arrêté avant sa fin (processus interrompu)")) + "\n";
      bool written = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
      std::string final_name = path.substr(0, path.size() - 5) + "E.INF";
      if (!written || ::rename(path.c_str(), final_name.c_str()) != 0)
        std::fprintf(stderr, "zabowin: the log %s of an interrupted run could not be closed: %s\n", path.c_str(),
                     std::strerror(errno));
    }
    ::close(fd);
  }
}

// A new log's name, the log created under it. When it cannot be created the name is
// still given (the run's log is then known to have failed: log_health()).
std::string new_log_name() {
  std::string folder_failure;
  if (::mkdir("LOG", 0777) != 0 && errno != EEXIST) folder_failure = std::strerror(errno);
  release_finished_logs();
  close_abandoned_logs();
  std::string stem = "LOG/" + FORMAT(TODAY(), "@d012") + "-" + FORMAT(CLOCK(), "@t05") + "-";
  for (int seq = 1;; ++seq) {
    std::string base = stem + FORMAT(seq, "@n03") + "_";
    // A name is passed over when a renamed log has it, or when this process gave it
    // before: a log that could not be written may be gone from the folder.
    std::string path = base + "1.TXT";
    if (file_exists(base + "E.INF") || file_exists(base + "O.INF") || log_states().count(path)) continue;
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX);
      held_logs().emplace_back(path, fd);
      return path;
    }
    if (errno != EEXIST) {
      remember_failure(path, folder_failure.empty() ? std::strerror(errno) : folder_failure, false);
      return path;
    }
  }
}

// The current log is also the one an interruption closes as failed.
void make_current(std::string path) {
  current() = std::move(path);
  remember_run_log(native_path(current()), native_path(status_log_name(current(), true)));
}

// Appends a line; a log that cannot be written is reported on stderr (once per file), so
// that a run's events are never dropped without a word, and the failure is kept for
// log_health(): a run whose log lacks lines must not pass for a success.
LogListener& listener() {
  static LogListener l;
  return l;
}

void append(const std::string& path, std::string_view text) {
  // A log never created or discarded takes no lines: a line would create it again.
  if (auto known = log_states().find(path); known != log_states().end() && !known->second.kept) return;
  std::string line = to_utf8(text);
  if (listener()) listener()(path, line);
  line += '\n';
  bool ok = false;
  int err = ENOSPC;
  std::FILE* f = nullptr;
  if (log_write_limit_for_tests < 0 || int64_t(line.size()) <= log_write_limit_for_tests) {
    if (log_write_limit_for_tests >= 0) log_write_limit_for_tests -= int64_t(line.size());
    f = std::fopen(native_path(path).c_str(), "ab");
    ok = f && std::fwrite(line.data(), 1, line.size(), f) == line.size();
    err = errno;
    if (f && std::fclose(f) != 0) ok = false, err = errno;
  }
  if (!ok) remember_failure(path, std::strerror(err));
  static std::string reported;
  if (!ok && reported != path) {
    reported = path;
    std::fprintf(stderr, "zabowin: cannot write the log %s: %s\n", to_utf8(path).c_str(), std::strerror(err));
  }
}

}  // namespace

void set_log_listener(LogListener l) {
  std::lock_guard lock(log_mutex());
  listener() = std::move(l);
}

std::string LOGBOTNAMEFILE(uint8_t) { return LOGBOTNAMEFILE(); }

std::string LOGBOTNAMEFILE() {
  std::lock_guard lock(log_mutex());
  make_current(new_log_name());
  named().push_back(current());
  return current();
}

void BOTLOG(std::string_view text) {
  std::lock_guard lock(log_mutex());
  if (current().empty()) make_current(new_log_name());
  append(current(), text);
}

void BOTLOG(std::string_view text, std::string_view log_file) {
  std::lock_guard lock(log_mutex());
  if (clip(log_file) != current()) make_current(std::string(clip(log_file)));
  append(current(), text);
}

LogHealth log_health(std::string_view log_file) {
  std::lock_guard lock(log_mutex());
  auto known = log_states().find(std::string(clip(log_file)));
  if (known == log_states().end()) return {};
  return {known->second.kept, known->second.failure};
}

void discard_log(std::string_view log_file) {
  std::lock_guard lock(log_mutex());
  std::string path(clip(log_file));
  log_states()[path].kept = false;
  ::unlink(native_path(path).c_str());
  auto& held = held_logs();
  for (auto it = held.begin(); it != held.end(); ++it)
    if (it->first == path) {
      ::close(it->second);
      held.erase(it);
      break;
    }
  if (path == current()) remember_run_log("", "");
}

std::vector<std::string> named_logs() {
  std::lock_guard lock(log_mutex());
  return named();
}

void limit_log_writes_for_tests(int64_t bytes) {
  std::lock_guard lock(log_mutex());
  log_write_limit_for_tests = bytes;
}

std::string current_log() {
  std::lock_guard lock(log_mutex());
  return current();
}

void forget_current_log() {
  std::lock_guard lock(log_mutex());
  current().clear();
  remember_run_log("", "");
}

std::string status_log_name(std::string_view log_file, bool errors) {
  std::string name(log_file.substr(0, log_file.size() >= 5 ? log_file.size() - 5 : 0));
  return name + (errors ? "E.INF" : "O.INF");
}

}  // namespace host
