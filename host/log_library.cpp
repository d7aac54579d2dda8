/*
 * Names run logs and appends to them. One mutex guards the process-wide current path, which is set
 * by LOGBOTNAMEFILE, by the first BOTLOG, or by an explicit file. Each line reopens the file in
 * append mode.
 */
#include "host/log_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/cp1252.h"
#include "host/dates.h"
#include "host/paths.h"
#include "host/picture.h"
#include "host/text.h"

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

std::string new_log_name() {
  ::mkdir("LOG", 0777);
  std::string stem = "LOG/" + FORMAT(TODAY(), "@d012") + "-" + FORMAT(CLOCK(), "@t05") + "-";
  // Creating the file with O_EXCL claims a number atomically: when another run made S001_1.TXT
  // first, 002 is tried next. A number whose status file already exists is skipped.
  for (int seq = 1;; ++seq) {
    std::string base = stem + FORMAT(seq, "@n03") + "_";
    if (file_exists(base + "E.INF") || file_exists(base + "O.INF")) continue;
    std::string path = base + "1.TXT";
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return path;  // the folder is not writable: BOTLOG reports nothing
  }
}

// Appends a line; a log that cannot be written is reported on stderr (once per file), so
// that a run's events are never dropped without a word.
void append(const std::string& path, std::string_view text) {
  std::string line = to_utf8(text);
  line += '\n';
  std::FILE* f = std::fopen(native_path(path).c_str(), "ab");
  bool ok = f && std::fwrite(line.data(), 1, line.size(), f) == line.size();
  int err = errno;
  if (f && std::fclose(f) != 0) ok = false, err = errno;
  // Only the last failing path is remembered, so repeated failures on one log give a single
  // message.
  static std::string reported;
  if (!ok && reported != path) {
    reported = path;
    std::fprintf(stderr, "zabowin: cannot write the log %s: %s\n", to_utf8(path).c_str(), std::strerror(err));
  }
}

}  // namespace

std::string LOGBOTNAMEFILE(uint8_t) { return LOGBOTNAMEFILE(); }

std::string LOGBOTNAMEFILE() {
  std::lock_guard lock(log_mutex());
  current() = new_log_name();
  return current();
}

void BOTLOG(std::string_view text) {
  std::lock_guard lock(log_mutex());
  if (current().empty()) current() = new_log_name();
  append(current(), text);
}

void BOTLOG(std::string_view text, std::string_view log_file) {
  std::lock_guard lock(log_mutex());
  // The given file becomes the current log, so later one-argument BOTLOG calls go on writing to
  // it.
  current() = std::string(clip(log_file));
  append(current(), text);
}

std::string current_log() {
  std::lock_guard lock(log_mutex());
  return current();
}

std::string status_log_name(std::string_view log_file, bool errors) {
  // Drops the five characters of "1.TXT": "LOG/S001_1.TXT" gives "LOG/S001_E.INF", the names
  // new_log_name checks before it uses a number.
  std::string name(log_file.substr(0, log_file.size() >= 5 ? log_file.size() - 5 : 0));
  return name + (errors ? "E.INF" : "O.INF");
}

}  // namespace host
