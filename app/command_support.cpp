/*
 * Provides the helpers the commands share: error lines that remember the last message, typed paths
 * resolved against the launch folder, the day range and store options, and run logs that are
 * opened, closed and checked. It also runs a window procedure headless and reads the run back into
 * a RunReport. A run log ends under its E.INF or O.INF name, and run_outcome finds which one
 * exists. A window run goes through install_headless, an optional script, the procedure and
 * join_started_threads; report_messages and report_outcome then read from the backend it returns.
 */
#include "app/command_support.h"

#include <filesystem>
#include <iostream>
#include <tuple>

#include "app/store_list.h"
#include "app/terminal_status.h"
#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/base/picture.h"
#include "host/base/typed_date.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/runtime/paths.h"
#include "host/runtime/threads.h"
#include "host/store/record_store.h"
#include "host/store/records.h"
#include "plugin/store_selection.h"

namespace app {

namespace {

// The folder zabowin was started in: taken when this unit is loaded, before -C.
const std::string& launch_folder() {
  // The folder is read once; later calls return the same string even after a chdir.
  static const std::string folder = std::filesystem::current_path().string();
  return folder;
}
// This namespace-scope reference forces launch_folder() to run while this unit is initialised,
// before -C changes the current folder. A first call made after that change would record the data
// folder instead.
[[maybe_unused]] const std::string& kLaunchFolderTaken = launch_folder();

}  // namespace

namespace {
// Shared by fail() and last_failure(). Each fail() overwrites it, and nothing here clears it.
std::string& last_failure_text() {
  static std::string text;
  return text;
}
}  // namespace

// The message is kept as well as printed, so end_without_report can give it as the reason in the
// JSON object.
int fail(const std::string& message, int status) {
  std::cerr << "zabowin: " << message << "\n";
  last_failure_text() = message;
  return status;
}

const std::string& last_failure() { return last_failure_text(); }

void print_messages(host::HeadlessBackend& h) {
  h.on_message([](const host::ShownMessage& m) {
    std::string text = host::to_utf8(m.text);
    // Each '|' in the message text becomes a line break on the terminal.
    for (char& c : text)
      if (c == '|') c = '\n';
    std::cout << "[message] " << text << "\n";
  });
}

int to_int(const std::string& s, const char* what, bool& ok) {
  try {
    size_t used = 0;
    // stoi accepts leading blanks and a sign. Comparing `used` with the length rejects trailing
    // characters: "12" gives 12, while "12a" stops at 2 of 3 characters and fails. No digits, or a
    // value out of range, throws and is caught.
    int v = std::stoi(s, &used);
    if (used == s.size()) return v;
  } catch (...) {
  }
  // `ok` is only ever set to false, so one flag can collect several conversions before a single
  // check.
  ok = false;
  std::cerr << "zabowin: " << what << " must be a whole number: " << s << "\n";
  return 0;
}

std::string from_launch_folder(const std::string& path) {
  std::filesystem::path p(path);
  // "\srv\out" is a host path from the root, as "/srv/out" is.
  bool absolute = p.is_absolute() || (!path.empty() && path[0] == '\\');
  // A relative path is joined to the launch folder and normalised. Example: launched in /home/u,
  // "out/../x.csv" gives "/home/u/x.csv".
  return absolute ? path : (std::filesystem::path(launch_folder()) / p).lexically_normal().string();
}

std::string table_name(const host::RecordFile& file) {
  std::string name = file.name(), storage = file.schema().storage;
  return storage == name ? name : name + " (table " + storage + ")";
}

std::string shown_path(const std::string& host_path) {
  std::string native = host::native_path(host_path);
  // A native path starting with '/' is already absolute. Any other path is taken from the current
  // folder, the data folder after -C.
  if (!native.empty() && native[0] == '/') return native;
  return host::to_utf8(host::current_folder()) + "/" + native;
}

int run_outcome(const std::string& log, std::string& final_name) {
  // The E.INF name is tried first, so if both names exist the run counts as having errors (1).
  for (bool errors : {true, false}) {
    std::string name = host::status_log_name(log, errors);
    if (host::file_exists(name)) {
      final_name = name;
      return errors ? 1 : 0;
    }
  }
  // When neither renamed log exists, final_name keeps the name given and -1 says the run did not
  // end.
  final_name = log;
  return -1;
}

bool run_log_whole(const std::string& log) {
  host::LogHealth health = host::log_health(log);
  if (health) return true;
  // `kept` false means the log could not be written at all, which the message treats as a run that
  // did nothing.
  if (!health.kept)
    fail("the run's log cannot be written in " + shown_path("LOG") + ": " + health.failure + "; the run did nothing");
  else
    fail("the run's log " + shown_path(log) + " could not be written completely: " + health.failure);
  return false;
}

bool open_run_log(const std::string& title, std::string& log) {
  // A fresh log name is taken, and the title is written as its first line, as the windows do.
  log = host::LOGBOTNAMEFILE(0);
  host::BOTLOG(title, log);
  if (host::log_health(log)) return true;
  // When even the title could not be written, the log is discarded. run_log_whole then says why
  // and gives the result.
  host::discard_log(log);
  return run_log_whole(log);
}

int close_run_log(const std::string& log, bool errors, std::string& final_name) {
  // A log that lacks lines is closed under its error name, even when the run itself reported no
  // errors.
  if (!run_log_whole(log)) errors = true;
  final_name = host::status_log_name(log, errors);
  // When the rename fails, the log keeps its unrenamed name and the status is 1 whatever `errors`
  // was.
  if (!host::rename_file(log, final_name)) {
    fail("the run's log " + shown_path(log) + " cannot take its final name: " + host::to_utf8(host::ERROR()));
    final_name = log;
    return 1;
  }
  return errors ? 1 : 0;
}

int window_runs_status(size_t logs_before) {
  std::vector<std::string> logs = host::named_logs();
  int status = 0;
  // Only the logs from index logs_before onwards are checked. Example: 3 logs before the window
  // and 5 after checks indices 3 and 4.
  for (size_t i = logs_before; i < logs.size(); ++i) {
    if (!run_log_whole(logs[i])) {
      status = 1;
      // An unwritable log has already been reported by run_log_whole, so its outcome is not looked
      // for.
      continue;
    }
    std::string final_name;
    int outcome = run_outcome(logs[i], final_name);
    if (outcome == 1) fail("the run logged in " + shown_path(final_name) + " ended with errors");
    if (outcome < 0) fail("the run logged in " + shown_path(final_name) + " did not end (its log has no final name)");
    // An error log (1) and an unrenamed log (-1) both make the status 1. The loop goes on so that
    // every run is reported.
    if (outcome != 0) status = 1;
  }
  return status;
}

void DayRange::add_to(CLI::App& c, const char* default_text) {
  c.add_option("--from", from, std::string("First sales day (") + host::kTypedDateForms + "; " + default_text + ")");
  c.add_option("--to", to, std::string("Last sales day (") + default_text + ")");
  c.add_option("--stores", stores, "Only these stores: 1,5,12 or ranges 3-7");
}

bool DayRange::read(int32_t default_from, int32_t default_to, int32_t& first, int32_t& last, uint8_t* tmag) const {
  first = default_from;
  last = default_to;
  // Each tuple holds pointers to the typed text, to the value to fill and to the option's name.
  // The bindings are copies of pointers, so the writes reach `first` and `last`.
  for (auto [text, value, name] : {std::tuple{&from, &first, "--from"}, std::tuple{&to, &last, "--to"}}) {
    if (text->empty()) continue;
    // Read as a window's date field reads it; a blank option is a mistake, not "no date".
    auto d = host::read_typed_date(*text);
    // A date that reads as 0 is refused like one that does not read at all.
    if (!d || *d == 0) {
      std::cerr << "zabowin: " << name << ": not a date (" << host::kTypedDateForms << "): " << *text << "\n";
      return false;
    }
    *value = *d;
  }
  // The order is only checked when both options were typed; a typed day against a default one is
  // not checked here.
  if (!from.empty() && !to.empty() && host::range_reversed(first, last)) {
    // The dates as read (a two-digit year shown whole), as the windows name them.
    std::cerr << "zabowin: --from " << host::FORMAT(first, "@d6") << " comes after --to " << host::FORMAT(last, "@d6")
              << ": no day lies between\n";
    return false;
  }
  std::string error;
  // Without --stores, `tmag` is left as the caller set it.
  if (!stores.empty() && !read_store_list(stores, tmag, error)) {
    std::cerr << "zabowin: --stores: " << error << "\n";
    return false;
  }
  return true;
}

bool store_window_script(const uint8_t* tmag, std::string& script) {
  // The script starts with the window's NONE button and then toggles each store asked for.
  // Example: stores 3 and 7 give press NONE, pick LIST =3, press TOGGLE, pick LIST =7, press
  // TOGGLE, press OKBUTTON.
  script = "press NONE\n";
  host::use_file(host::MAGASIN);
  bool ok = true;
  // `ok` is part of the loop condition, so the loop stops after the first code that MAGASIN does
  // not hold.
  for (int code = 0; code < plugin::kStoreSelectionSize && ok; ++code) {
    if (!tmag[code]) continue;
    host::MAG.CODE_MAG = uint16_t(code);
    host::MAGASIN.get(host::MAG_K_CODE_MAG);
    // A non-zero error code after the keyed get means MAGASIN has no record with that code.
    if (host::ERRORCODE() != 0) {
      std::cerr << "zabowin: --stores: store " << code << " is not a store of this head office (MAGASIN)\n";
      ok = false;
    }
    script += "pick LIST =" + std::to_string(code) + "\npress TOGGLE\n";
  }
  host::release_file(host::MAGASIN);
  script += "press OKBUTTON\n";
  return ok;
}

const Module* open_module_and_records() {
  std::string error;
  const Module* m = load_module(error);
  if (!m) {
    fail(error);
    return nullptr;
  }
  // A null store means the head office's records could not be opened; the host's error state gives
  // the reason.
  if (!host::RecordStore::get()) {
    fail(host::to_utf8(host::ERROR()));
    return nullptr;
  }
  return m;
}

const Module* open_for_run(const char* command, const std::string& title, bool json) {
  std::string error;
  const Module* m = load_module(error);
  if (m && host::RecordStore::get()) return m;
  // The reason comes from the loader when the module is missing, otherwise from the host's error
  // state.
  std::string reason = m ? host::to_utf8(host::ERROR()) : error;
  fail(reason);
  RunReport report{command};
  report.status = 1;
  report.error = reason;
  std::string log, final_name;
  // A log is left only when one can be opened. Otherwise the report goes out without a log.
  if (open_run_log(title, log)) {
    host::BOTLOG(host::cp("Erreur : le traitement n'a pas pu commencer : ") + host::from_utf8_lossy(reason), log);
    close_run_log(log, true, final_name);
    host::forget_current_log();
    // The report names the log by its final E.INF name, as a person would find it.
    report.log = shown_path(final_name);
  }
  // The report is printed here, so a caller that gets nullptr has nothing left to print.
  print_report(report, json);
  return nullptr;
}

WindowRun run_window(const Module& module, const char* procedure, const std::string& script, WindowRunOptions options) {
  host::HeadlessBackend& h = host::install_headless();
  if (options.progress) show_progress_on_terminal(h);
  if (options.list_height >= 0) h.set_list_height(options.list_height);
  // A script the backend cannot take is bad usage (2). A missing procedure fails with status 1.
  if (!script.empty() && !h.add_script_text(script)) return {nullptr, fail("cannot prepare the window script", 2)};
  auto window = window_procedure(module, procedure);
  if (!window) return {nullptr, fail(std::string("the module has no ") + procedure)};
  window();
  // Waiting for the started threads means their messages, problems and log lines are all in before
  // anything is read back.
  host::join_started_threads();
  for (const std::string& p : h.problems()) std::cerr << "zabowin: window script: " << p << "\n";
  return {&h, 0};
}

void report_messages(const WindowRun& run, RunReport& report) {
  for (const host::ShownMessage& msg : run.backend->messages()) report.messages.push_back(host::to_utf8(msg.text));
}

std::string report_outcome(const WindowRun& run, RunReport& report) {
  std::string log, current = host::current_log();
  // The log the window's run made is the host's current log; run_outcome finds its final name.
  int outcome = run_outcome(current, log);
  report.log = shown_path(log);
  // A log that could not be written is never a run without errors: the run did nothing
  // (no log to show), or what it did cannot all be read back.
  bool log_failed = !current.empty() && !run_log_whole(current);
  // When nothing of the log was kept, there is no file to show, so the report names none.
  if (log_failed && !host::log_health(current).kept) report.log.clear();
  // Script problems give 2, then an incomplete log gives 1, then a log without a final name gives
  // 2; otherwise the status is the log's 0 or 1. Example: no problems, a whole log and an E.INF
  // name give 1.
  report.status = !run.backend->problems().empty() ? 2 : log_failed ? 1 : outcome < 0 ? 2 : outcome;
  return log;
}

}  // namespace app
