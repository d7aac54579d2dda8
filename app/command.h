// The commands of zabowin and the command table.
//
// A command is a class of its own (app/commands/NAME.cpp): it adds its options to its
// subcommand of the command line and runs on the data folder. The table (command_line.cpp)
// lists them in the order --help shows them, with their names and one-line help.
// CommandLine parses a command line against the table and runs the command given;
// run_command_line() does the same for a command line built by the program itself (the
// demo runs the other commands that way, as a person would type them).
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace app {

// The one version of the program: the project's, given by the build (CMakeLists.txt).
inline constexpr const char* kVersion = ZABO_VERSION;

class Command {
 public:
  virtual ~Command() = default;
  // Adds the command's options to `command`, its subcommand of `program`.
  virtual void add_options(CLI::App& command, CLI::App& program) = 0;
  // Runs the command; returns the exit status (0 success, 1 the run had errors, 2 bad usage).
  virtual int run() = 0;
};

// A row of the command table.
struct CommandEntry {
  const char* name;
  const char* help;
  std::unique_ptr<Command> (*make)();
  // The command runs a window with the options given: they stay out of the window's
  // saved settings unless --save is given.
  bool one_off = false;
};

const std::vector<CommandEntry>& command_table();

// The commands of the table on one command line.
class CommandLine {
 public:
  // Adds every command of the table to `cli`.
  void add_to(CLI::App& cli);
  // Runs the command that was given; 2 when none was.
  int run();

 private:
  std::vector<std::unique_ptr<Command>> commands_;
  Command* chosen_ = nullptr;
  bool save_ = false;
};

// Parses `arguments` (without the program's name) as a command line of zabowin and runs
// its command in the current folder; returns its exit status (2 when it does not parse).
int run_command_line(const std::vector<std::string>& arguments);

// Changes into the data folder, creating it when missing and `create`; prints why when
// it cannot.
bool enter_folder(const std::string& folder, bool create);
// True when the current folder holds a head office (its database); otherwise says so,
// naming `shown` as the folder and the command that makes one.
bool holds_head_office(const std::string& shown);

// The command a command line names ("" when none), and whether it asks for JSON.
std::string command_named_in(const std::vector<std::string>& arguments);
bool asks_for_json(const std::vector<std::string>& arguments);
// Returns `status`. A command asked for JSON that ends in failure without its report
// (bad usage, a head office or a database that cannot be opened) prints its object then,
// with the reason it failed: a script reads one object for every command and failure.
int end_without_report(const std::string& command, int status, bool json);

// The export state of every sales day of the head office, as "status --json" lists them,
// into `days`; 0, or the exit status of the failure.
int sales_day_states(nlohmann::json& days);

// The factories of the commands, one per unit of app/commands/.
std::unique_ptr<Command> make_init_command();
std::unique_ptr<Command> make_migrate_command();
std::unique_ptr<Command> make_load_command();
std::unique_ptr<Command> make_dump_command();
std::unique_ptr<Command> make_demo_data_command();
std::unique_ptr<Command> make_demo_command();
std::unique_ptr<Command> make_plugins_command();
std::unique_ptr<Command> make_call_command();
std::unique_ptr<Command> make_export_accounting_command();
std::unique_ptr<Command> make_status_command();
std::unique_ptr<Command> make_control_command();
std::unique_ptr<Command> make_export_interchange_command();
std::unique_ptr<Command> make_export_dxr_command();
std::unique_ptr<Command> make_import_command();
std::unique_ptr<Command> make_help_command();
std::unique_ptr<Command> make_logs_command();
std::unique_ptr<Command> make_open_command();
std::unique_ptr<Command> make_complete_words_command();

}  // namespace app
