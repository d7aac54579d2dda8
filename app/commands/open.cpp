// zabowin open PROCEDURE [--script FILE]: a window procedure run headless, driven by a
// script of user actions.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/command.h"
#include "app/command_support.h"
#include "app/module_loader.h"
#include "host/library/log_library.h"
#include "host/runtime/threads.h"
#include "host/window/headless.h"

namespace app {
namespace {

class OpenCommand : public Command {
 public:
  void add_options(CLI::App& c, CLI::App&) override {
    c.add_option("procedure", procedure_, "Window procedure (EXPORTVTEW, GENERATIONDESFICHIER, ...)")->required();
    c.add_option("--script", script_,
                 "Script file (set, tick, press, pick, key, answer, close...); relative: from the folder zabowin was "
                 "started in");
  }
  // Loads the module, finds the window procedure, installs the headless backend, queues the
  // optional script, then runs the window and waits for its threads.
  int run() override {
    std::string error;
    const Module* m = load_module(error);
    if (!m) return fail(error);
    auto window = window_procedure(*m, procedure_);
    // An unknown procedure name counts as bad usage, status 2.
    if (!window) return fail("no window procedure " + procedure_, 2);
    host::HeadlessBackend& h = host::install_headless();
    print_messages(h);
    if (!script_.empty()) {
      std::string path = from_launch_folder(script_);
      std::ifstream in(path);
      if (!in) return fail("cannot read the script " + path + ": " + std::strerror(errno), 2);
      std::stringstream text;
      text << in.rdbuf();
      // The whole script is handed over before the window opens; if it is refused, each problem is
      // printed with the script's name and nothing runs.
      if (!h.add_script_text(text.str())) {
        for (const std::string& p : h.problems()) std::cerr << "zabowin: " << script_ << ": " << p << "\n";
        return 2;
      }
    }
    // Counted before the window opens and handed to window_runs_status once it has closed.
    size_t logs_before = host::named_logs().size();
    window();
    // Waits for the threads the window started, so problems and logs are read only after they end.
    host::join_started_threads();
    auto problems = h.problems();
    for (const std::string& p : problems) std::cerr << "zabowin: " << script_ << ": " << p << "\n";
    // A run made in the window that ended with errors makes the command's outcome too.
    int runs = window_runs_status(logs_before);
    // Any script problem gives 1; otherwise the status of the window's runs is returned.
    return problems.empty() ? runs : 1;
  }

 private:
  std::string procedure_;
  std::string script_;
};

}  // namespace

std::unique_ptr<Command> make_open_command() { return std::make_unique<OpenCommand>(); }

}  // namespace app
