// zabowin control --file PATH: the export control run as the unattended job runs it: the
// days never exported go into PATH, the days changed since their export are reported.
#include "app/command.h"
#include "app/command_support.h"
#include "app/terminal_status.h"
#include "host/base/cp1252.h"
#include "host/library/log_library.h"
#include "host/runtime/paths.h"
#include "host/window/headless.h"
#include "plugin/store_selection.h"

namespace app {
namespace {

// The first line of the control's log, as the unattended job's.
const std::string kTitle = host::cp("Contrôle des exportations des ventes");

class ControlCommand : public Command {
 public:
  void add_options(CLI::App& c, CLI::App&) override {
    c.add_option("--file", file_, "Export file for the days never exported")->required();
    c.add_option("--stores", range_.stores, "Only these stores: 1,5,12 or ranges 3-7");
    c.add_flag("--json", json_, "Print one JSON object: outcome, log, files, days exported and refused");
    c.footer("Exit status: 0 no error (log *O.INF), 1 errors or changed days (log *E.INF), 2 bad usage.");
  }
  int run() override {
    uint8_t tmag[plugin::kStoreSelectionSize] = {};
    int32_t from = 0, to = 0;
    if (!range_.read(0, 0, from, to, tmag)) return 2;
    const Module* m = open_for_run("control", kTitle, json_);
    if (!m) return 1;
    host::HeadlessBackend& h = host::install_headless();
    print_messages(h);
    show_progress_on_terminal(h);
    // A run log as the windows open one, renamed by the outcome.
    RunReport report{"control"};
    std::string log, final_name;
    if (!open_run_log(kTitle, log)) {
      report.status = 1;
      print_report(report, json_);
      return report.status;
    }
    uint8_t myerror = 0;
    std::string path = host::from_utf8_lossy(from_launch_folder(file_));
    m->controlexportvte(&myerror, tmag, range_.stores.empty() ? 0 : 1, path.c_str());
    report.status = close_run_log(log, myerror != 0, final_name);
    if (host::file_exists(path)) report.files.push_back(shown_path(path));
    report.log = shown_path(final_name);
    print_report(report, json_);
    return report.status;
  }

 private:
  std::string file_;
  DayRange range_;
  bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> make_control_command() { return std::make_unique<ControlCommand>(); }

}  // namespace app
