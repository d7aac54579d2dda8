/*
 * Builds the command table and attaches it to CLI11. Each row's factory makes a command object,
 * which adds its options to a subcommand. That subcommand's callback records the command as the
 * chosen one, and CommandLine::run later runs it and turns a failed settings write into an error
 * status. run_command_line sends an argument list made by the program through the same path. The
 * other functions are helpers the commands share: entering the data folder, checking for a head
 * office, and printing a JSON failure object when a command ends before its report.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "app/command.h"
#include "app/command_support.h"
#include "host/runtime/ini.h"
#include "host/store/database_location.h"

namespace app {

// The table is built on the first call and shared after that. Its row order is the order add_to
// creates the subcommands. Only rows given `true` as their fourth member are one-off.
const std::vector<CommandEntry>& command_table() {
  static const std::vector<CommandEntry> table = {
      {"init", "Create an empty head office (the database with every file)", make_init_command},
      {"migrate",
       "Copy the head office to a PostgreSQL server (--to URL) or back into zabowin.db (--from URL), and verify "
       "the copy",
       make_migrate_command},
      {"load", "Add records from a JSON file: {\"ENTVTE\": [{...}], ...}, all or nothing", make_load_command},
      {"dump", "Print a host file's records as JSON, in record order", make_dump_command},
      {"demo-data", "Fill an empty head office with realistic sales", make_demo_data_command},
      {"demo", "Create (or reuse) ./demo-office and run every capability on it", make_demo_command},
      {"plugins", "Load the module and list the menu entries it registers", make_plugins_command},
      {"call", "Call an exported procedure of the module", make_call_command},
      {"export-accounting", "Export sales days to the accounting CSV, as the window \"Exportation des ventes\" does",
       make_export_accounting_command, true},
      {"status", "List the sales days with their accounting export state", make_status_command, true},
      {"control", "Control the exported days: export those never exported, report those changed since",
       make_control_command, true},
      {"export-interchange",
       "Export sales to another head office (VTEN files), as the window \"Exportation des ventes [Format Zabo]\" "
       "does",
       make_export_interchange_command, true},
      {"export-dxr", "Export sales as DXR files for the partner network, as the window EXPORTVTESPORT2000 does",
       make_export_dxr_command, true},
      {"import",
       "Import an interchange file (VTEN...txt) into the sales records, as the window \"Importation des ventes "
       "[Format Zabo]\" does",
       make_import_command, true},
      {"help", "Print the help of a command, with an example", make_help_command},
      {"logs", "List the run logs, newest first, with their outcome and title", make_logs_command},
      {"open", "Run a window procedure headless, driven by a script of user actions", make_open_command},
      // The bash completion's helper, left out of the help.
      {"complete-words", "Print the words the bash completion offers (stores, windows, procedures, tables)",
       make_complete_words_command},
  };
  return table;
}

// The callbacks keep `this` and a raw pointer to a command owned by commands_. This CommandLine
// must therefore stay where it is, alive, until run() has been called.
void CommandLine::add_to(CLI::App& cli) {
  for (const CommandEntry& entry : command_table()) {
    // The vector owns each command through its unique_ptr, so the raw pointer taken here stays
    // valid when the vector grows: only the unique_ptrs move.
    Command* command = commands_.emplace_back(entry.make()).get();
    CLI::App* sub = cli.add_subcommand(entry.name, entry.help);
    command->add_options(*sub, cli);
    // The callback only records the choice; nothing runs while parsing. When no subcommand is
    // given, chosen_ stays nullptr and run() returns 2.
    sub->callback([this, command] { chosen_ = command; });
    if (!entry.one_off) continue;
    // All one-off subcommands bind --save to the same save_ field; only the subcommand that is
    // parsed can set it.
    sub->add_flag("--save", save_, "Keep the options given in the window's saved settings (zabowin.ini)");
    // Once this subcommand is parsed, and before any command runs, keep_ini_writes gets the flag.
    // Without --save, the windows' settings writes are not kept.
    sub->parse_complete_callback([this] { host::keep_ini_writes(save_); });
  }
}

int CommandLine::run() {
  if (!chosen_) return 2;
  int status = chosen_->run();
  // The windows write their settings when they close and go on whatever the outcome: a
  // setting that could not be saved makes the command's outcome an error.
  if (host::IniWriteFailure failure = host::take_ini_write_failure()) {
    std::string file = std::filesystem::path(shown_path(failure.file)).lexically_normal().string();
    fail("the settings were not saved: " + file + " " + failure.reason);
    // Only a successful status is raised to 1; a run already at 1 or 2 keeps its status, so bad
    // usage still ends with 2.
    if (status == 0) status = 1;
  }
  return status;
}

int run_command_line(const std::vector<std::string>& arguments) {
  CLI::App cli{"zabowin"};
  CommandLine commands;
  commands.add_to(cli);
  // CLI11's vector overload of parse takes its arguments from the back, so the list is reversed to
  // be read in the order typed.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    cli.parse(reversed);
  } catch (const CLI::ParseError& e) {
    std::cerr << "zabowin: " << e.what() << "\n";
    return 2;
  }
  return commands.run();
}

bool enter_folder(const std::string& folder, bool create) {
  // The result of mkdir is not checked: the folder may already exist, and a real failure shows at
  // chdir.
  if (create) ::mkdir(folder.c_str(), 0777);
  if (::chdir(folder.c_str()) != 0) {
    // A missing folder when it was not to be created is reported as a missing head office, with
    // the init command to type.
    if (errno == ENOENT && !create) {
      fail("no head office in " + folder + ": run zabowin -C " + folder + " init");
      return false;
    }
    fail("cannot use the data folder " + folder + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

bool holds_head_office(const std::string& shown) {
  if (host::holds_records()) return true;
  fail("no head office in " + shown + ": run zabowin -C " + shown + " init");
  return false;
}

// Arguments are scanned in their order, and the first one equal to any table name is returned.
// Example: {"-C", "x", "status", "--json"} gives "status".
std::string command_named_in(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments)
    for (const CommandEntry& entry : command_table())
      if (a == entry.name) return a;
  return "";
}

bool asks_for_json(const std::vector<std::string>& arguments) {
  // Only an argument exactly equal to "--json" counts, wherever it stands.
  return std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
}

int end_without_report(const std::string& command, int status, bool json) {
  // The object is printed only for a failed JSON run that has printed no report yet, so a script
  // reads one object. When fail() was never called, a generic reason is given.
  if (json && status != 0 && !report_printed())
    print_failure_json(command, status, last_failure().empty() ? "the command failed" : last_failure());
  return status;
}

}  // namespace app
