// zabowin: the head-office program. It keeps the head office's records in the data
// folder, loads the plug-in module and runs its procedures, from the command line or
// headless from a script.
//
// Exit status: 0 success, 1 the run had errors, 2 bad usage.
#include <CLI/CLI.hpp>

#include <iostream>

#include "app/commands.h"
#include "host/threads.h"

int main(int argc, char** argv) {
  CLI::App cli{"zabowin - head office sales exchange (exports, imports, controls)\n"
               "Works in the data folder: the current folder, or the one given with -C."};
  cli.set_version_flag("--version", std::string("zabowin ") + app::kVersion);
  cli.require_subcommand(1);
  std::string folder;
  cli.add_option("-C", folder, "Change to this data folder first (created when missing)");

  app::Commands commands;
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
    return 2;
  }
  if (!folder.empty() && !app::enter_folder(folder)) return 2;
  int status = commands.run();
  host::join_started_threads();
  return status;
}
