// zabowin export-accounting: the accounting export window run headless, as a person
// would: its dates, stores, option and folder set, Ok pressed, the window closed.
#include "app/command.h"
#include "app/command_support.h"
#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/picture.h"
#include "plugin/store_selection.h"

namespace app {
namespace {

// Drives the EXPORTVTEW window headless: the day range and stores are read first, the module
// opened, a window script built, run, and the window's messages sorted into the report.
class ExportAccountingCommand : public Command {
 public:
  void add_options(CLI::App& c, CLI::App&) override {
    range_.add_to(c, "default: yesterday");
    c.add_flag("--skip-exported", skip_exported_, "Leave out the days already exported at least once");
    c.add_option("--dir", dir_, "Folder of the export file (default: the folder kept by the window)");
    c.add_flag("--json", json_, "Print one JSON object: outcome, log, files, days exported and refused");
    c.footer(
        "Opens the export window headless, sets its dates, stores, option and folder, presses Ok and closes it\n"
        "(the window's options are kept as a person would leave them). Prints the export file and the run's log.\n"
        "Exit status: 0 the run had no error (log *O.INF), 1 it had errors (log *E.INF), 2 bad usage.");
  }
  int run() override;

 private:
  // The script a person would follow in the window; false (printed) for unknown stores.
  bool window_script(int32_t from, int32_t to, const uint8_t* tmag, std::string& script) const;

  DayRange range_;
  bool skip_exported_ = false;
  std::string dir_;
  bool json_ = false;
};

int ExportAccountingCommand::run() {
  int32_t from = 0, to = 0;
  uint8_t tmag[plugin::kStoreSelectionSize] = {};
  // With no --from or --to the range is yesterday to yesterday (TODAY() - 1 for both); read prints
  // why a range or store list is bad.
  if (!range_.read(host::TODAY() - 1, host::TODAY() - 1, from, to, tmag)) return 2;
  // The log's first line as the export window writes it.
  const Module* m = open_for_run("export-accounting", "Exportation des ventes", json_);
  if (!m) return 1;
  std::string script;
  // The script is built only after the module is open; unknown stores are bad usage (status 2).
  if (!window_script(from, to, tmag, script)) return 2;
  WindowRun run = run_window(*m, "EXPORTVTEW", script);
  // A run that did not happen gives its own status, and no report is printed.
  if (!run) return run.status;

  RunReport report{"export-accounting"};
  const std::string done = host::cp("Exportation terminée dans le fichier ");
  for (const host::ShownMessage& msg : run.backend->messages()) {
    // A prefix test (rfind at 0): "Exportation terminée dans le fichier X" puts shown_path("X")
    // into files; every other message is kept as a message.
    if (msg.text.rfind(done, 0) == 0)
      report.files.push_back(shown_path(msg.text.substr(done.size())));
    else
      report.messages.push_back(host::to_utf8(msg.text));
  }
  // The status returned is the one report_outcome leaves in the report from the run.
  report_outcome(run, report);
  print_report(report, json_);
  return report.status;
}

bool ExportAccountingCommand::window_script(int32_t from, int32_t to, const uint8_t* tmag, std::string& script) const {
  script = "set DATED " + host::FORMAT(from, "@d6") + "\nset DATEF " + host::FORMAT(to, "@d6") + "\n";
  // Without --stores the store selection is unticked, so every store is exported; with it, the
  // selection is ticked and followed by the lines store_window_script builds from tmag.
  if (range_.stores.empty()) {
    script += "untick SELECTMAG\n";
  } else {
    std::string stores_script;
    if (!store_window_script(tmag, stores_script)) return false;
    script += "tick SELECTMAG\n" + stores_script;
  }
  // NEEXPO is set both ways on every run, so the option the window kept from an earlier run never
  // decides it.
  script += skip_exported_ ? "tick NEEXPO\n" : "untick NEEXPO\n";
  // DOSSIER is set only with --dir, resolved from the launch folder; otherwise the window's kept
  // folder is used.
  if (!dir_.empty()) script += "set DOSSIER " + from_launch_folder(dir_) + "\n";
  // Ok is pressed before close, so the export runs while the window is still open.
  script += "press OKBUTTON\nclose\n";
  return true;
}

}  // namespace

std::unique_ptr<Command> make_export_accounting_command() { return std::make_unique<ExportAccountingCommand>(); }

}  // namespace app
