// What the commands of zabowin share: their error lines, the folder typed paths are taken
// from, the day range and store options, and one run of a window procedure headless, as a
// person would use the window, driven by a script.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "app/module_loader.h"
#include "app/run_report.h"
#include "host/store/record_file.h"
#include "host/window/headless.h"

namespace app {

// Prints "zabowin: MESSAGE" on standard error; returns `status`.
int fail(const std::string& message, int status = 1);
// The last message fail() printed ("" when none): the reason a command that ends before
// its run gives in its JSON object.
const std::string& last_failure();

// Shows the windows' message boxes on the terminal.
void print_messages(host::HeadlessBackend& h);

// A whole number typed for `what`; false in `ok` (the reason printed) when it is not one.
int to_int(const std::string& s, const char* what, bool& ok);

// A path typed on the command line, taken from the folder zabowin was started in (before
// -C changed into the data folder). Every command reads its relative paths this way.
std::string from_launch_folder(const std::string& path);

// A host file as a person finds it in the database: "ENTVTE", "CONTROLEXPORT (table
// CONTROLE)".
std::string table_name(const host::RecordFile& file);

// The path a person can open: host paths of the data folder made absolute.
std::string shown_path(const std::string& host_path);

// The run log's final name: `log` with its "O.INF" or "E.INF" ending. Returns the exit
// status it stands for (0 or 1), or -1 when no renamed log is found.
int run_outcome(const std::string& log, std::string& final_name);

// The log of a run the program starts itself (the control, a procedure called), opened
// as the windows open theirs: a new log with `title` as its first line. False (said on
// standard error, naming the folder and the reason) when it cannot be written: the run
// must then do nothing.
bool open_run_log(const std::string& title, std::string& log);
// Closes such a log by the run's outcome: "E.INF" when `errors` or when a line could not
// be written to it (said on standard error), else "O.INF". Returns the exit status (0 or
// 1); the log's final name goes into `final_name`.
int close_run_log(const std::string& log, bool errors, std::string& final_name);
// The exit status of the runs made in a window while it was open (the logs named since
// `logs_before` logs were): 1 when one of them ended with errors (E.INF), was left
// without its final name or could not be written (each said on standard error), else 0.
int window_runs_status(size_t logs_before);
// Says on standard error what went wrong with the run log `log`, if anything: it could
// not be written (the run then did nothing) or it lacks lines. True when nothing did.
bool run_log_whole(const std::string& log);

// The options --from, --to and --stores of the commands that work on a range of days.
struct DayRange {
  std::string from, to, stores;
  // Adds the three options; `default_text` says which days are taken without them.
  void add_to(CLI::App& command, const char* default_text);
  // The range, with the defaults for what was not given, and the stores in `tmag`; false
  // (the reason printed) when one is bad.
  bool read(int32_t default_from, int32_t default_to, int32_t& first, int32_t& last, uint8_t* tmag) const;
};

// The actions in the host's store window that tick exactly the stores of `tmag`. The
// window lists the stores of MAGASIN: every store asked for must be one (false, printed).
bool store_window_script(const uint8_t* tmag, std::string& script);

// The module loaded and the head office's records opened; nullptr (the reason printed)
// when either fails.
const Module* open_module_and_records();
// The same for a command that runs a procedure (`command`, its log titled `title` as the
// run would title it): a failure still leaves the run's log, ending in E.INF with the
// reason, so that an unattended run is seen to have failed, and prints the command's
// report (exit status 1).
const Module* open_for_run(const char* command, const std::string& title, bool json);

// One window procedure run headless.
struct WindowRun {
  host::HeadlessBackend* backend = nullptr;  // nullptr when it could not run
  int status = 0;                            // the exit status then
  explicit operator bool() const { return backend != nullptr; }
};

// How a window is run.
struct WindowRunOptions {
  bool progress = true;  // the progress windows drawn on the terminal
  int list_height = -1;  // the lists' height in rows; 0 shows every row; -1 as designed
};

// Runs the window `procedure` of `module` with the actions of `script` (it must close the
// window), then waits for the threads it started. The script's problems are printed.
WindowRun run_window(const Module& module, const char* procedure, const std::string& script,
                     WindowRunOptions options = {});

// The window's message boxes into `report`.
void report_messages(const WindowRun& run, RunReport& report);
// The run's log and outcome into `report`: the exit status is 2 when the script had
// problems or no log was made, 1 when the run had errors or its log could not be written
// (whole). Returns the log's final name (a host path).
std::string report_outcome(const WindowRun& run, RunReport& report);

}  // namespace app
