// zabowin: the head-office program. It keeps the head office's records in the data
// folder, loads the plug-in module and runs its procedures, from the command line or
// headless from a script.
//
// Exit status: 0 success, 1 the run had errors, 2 bad usage.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/command_support.h"
#include "app/gui.h"
#include "app/help.h"
#include "app/publication_recovery.h"
#include "app/run_facts.h"
#include "app/run_report.h"
#include "host/base/dates.h"
#include "host/runtime/interruption.h"
#include "host/runtime/threads.h"
#include "host/store/record_store.h"

namespace {

// True when no display is named (the main window then needs `gui` and says why).
bool qgetenv_display_empty() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (!x || !*x) && (!wayland || !*wayland);
}

}  // namespace

int main(int argc, char** argv) {
  // A run stopped by Ctrl-C or SIGTERM leaves no export file under a final name and
  // marks its log as failed.
  host::install_interruption_handlers();
  // Every front tells a run from the facts its log gathered as the run wrote it.
  app::start_gathering_run_facts();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  bool json = app::asks_for_json(arguments);
  std::string named = app::command_named_in(arguments);
  auto end = [&](int status) { return app::end_without_report(named, status, json); };
  CLI::App cli{
      "zabowin - head office sales exchange (exports, imports, controls)\n"
      "Works in the data folder: the current folder, or the one given with -C."};
  cli.set_version_flag("--version", std::string("zabowin ") + app::kVersion);
  cli.require_subcommand(0, 1);
  bool gui = false;
  cli.add_subcommand("gui", "Open the head office's main window on the desktop")->callback([&gui] { gui = true; });
  std::string folder;
  cli.add_option("-C", folder, "Change to this data folder first (created when missing)");

  cli.formatter(app::help_formatter());
  app::CommandLine commands;
  commands.add_to(cli);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "zabowin: " << e.what() << "\n(see zabowin --help)\n";
    if (json) app::print_failure_json(named, 2, e.what());
    return 2;
  }
  // A fixed clock that cannot be read would let the run take the system's clock: a
  // reproducible run must not silently become today's.
  if (auto problem = host::fixed_clock_problem()) return end(app::fail(*problem, 2));
  // Only the commands that make a head office may create its folder and database: a
  // scheduled job with a mistyped folder must fail, not work on an empty office.
  std::string command = cli.get_subcommands().empty() ? "" : cli.get_subcommands()[0]->get_name();
  if (!command.empty()) named = command;
  bool makes_office = command == "init" || command == "demo" || command == "demo-data" || command == "migrate";
  // The completion's helper reads a head office only when there is one, and must never
  // do a command's work (the recovery of publications) while a person types.
  bool needs_office = !makes_office && command != "plugins" && command != "help" && command != "complete-words" &&
                      !(command.empty() && qgetenv_display_empty());
  if (!folder.empty() && !app::enter_folder(folder, makes_office)) return end(2);
  if (needs_office && !app::holds_head_office(folder.empty() ? "." : folder)) return end(2);
  // The commands that work on a head office never take a server's database without one
  // for an empty head office (nor make its tables in it).
  if (needs_office) host::RecordStore::require_office(true);
  if (needs_office) app::finish_interrupted_publications();
  bool display = !qgetenv_display_empty();
  if (gui || (cli.get_subcommands().empty() && display)) {
    int status = app::run_gui(argc, argv);
    host::join_started_threads();
    return status;
  }
  if (cli.get_subcommands().empty()) {
    std::cout << cli.help();
    return 2;
  }
  int status = commands.run();
  host::join_started_threads();
  return end(status);
}
