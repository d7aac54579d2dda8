// zabowin import FILE: the import window run headless, as a person would: the file and
// the options given set (the others keep the window's saved values), Ok pressed, the
// window closed. With --dry-run the whole import runs, then is taken back.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/command.h"
#include "app/command_support.h"
#include "host/base/cp1252.h"
#include "host/library/log_library.h"
#include "host/runtime/ini.h"
#include "host/store/record_store.h"

namespace app {
namespace {

class ImportCommand : public Command {
 public:
  void add_options(CLI::App& c, CLI::App&) override {
    c.add_option("file", file_, "Interchange file")->required();
    c.add_option("--rfs", rfs_, "Sub-family of the articles this office does not know");
    c.add_flag("--keep-rfs,!--no-keep-rfs", keep_rfs_, "Keep the file's sub-family when this office has it");
    c.add_flag("--stock,!--no-stock", stock_, "Keep the article stock counters during the import");
    c.add_flag("--auto-update,!--no-auto-update", auto_update_, "Run the sales update after the import");
    c.add_flag("--zabo-barcodes,!--supplier-barcodes", zabo_barcodes_,
               "Find articles by the internal bar codes (column 21) instead of the supplier ones (column 22)");
    c.add_flag("--json", json_, "Print one JSON object: outcome, log, what was added, changed, deleted, refused");
    c.add_flag("--dry-run", dry_run_, "Run the whole import, then take it back: shows what it would do");
    c.footer(
        "Opens the import window headless, sets the file and the options given (the others keep the window's saved\n"
        "values), presses Ok and closes it. Prints the run's log and a summary.\n"
        "Exit status: 0 the run had no error (log *O.INF), 1 it had errors (log *E.INF) or the window refused the\n"
        "file or the sub-family, 2 bad usage.");
  }
  int run() override;

 private:
  std::string window_script() const;

  std::string file_, rfs_;
  int keep_rfs_ = 0, stock_ = 0, auto_update_ = 0, zabo_barcodes_ = 0;  // +1 / -1 when given
  bool json_ = false;
  bool dry_run_ = false;
};

int ImportCommand::run() {
  struct stat st;
  std::string path = from_launch_folder(file_);
  if (::stat(path.c_str(), &st) != 0) return fail("import: cannot read " + path + ": " + std::strerror(errno), 2);
  if (!S_ISREG(st.st_mode)) return fail("import: " + path + " is not an ordinary file", 2);
  // The log's first line as the import window writes it.
  const Module* m = open_for_run("import", "Exporation vers Aquitem", json_);
  if (!m) return 1;
  // A dry run writes nothing: the records' commits take the writes back, and the
  // window's settings stay as they are.
  if (dry_run_) {
    host::RecordStore::set_dry_run(true);
    host::keep_ini_writes(false);
  }
  std::string previous_log = host::current_log();
  WindowRun run = run_window(*m, "IMPORTATIONDESVENTES", window_script());
  if (!run) return run.status;
  RunReport report{"import"};
  report.dry_run = dry_run_;
  report_messages(run, report);
  if (!run.backend->problems().empty() || host::current_log() == previous_log) {
    // The window refused the run (no log): a file or a sub-family it does not take.
    report.status = run.backend->problems().empty() ? 1 : 2;
    print_report(report, json_);
    return report.status;
  }
  std::string log = report_outcome(run, report);
  if (dry_run_)
    host::BOTLOG(host::cp("Essai sans enregistrement (--dry-run) : toutes les modifications ont été annulées"), log);
  print_report(report, json_);
  return report.status;
}

// The script a person would follow in the window.
std::string ImportCommand::window_script() const {
  std::string script = "set NFICHIER " + from_launch_folder(file_) + "\n";
  if (!rfs_.empty()) script += "type CODE_RFS " + rfs_ + "\n";
  auto option = [&](int given, const char* name) {
    if (given > 0) script += std::string("tick ") + name + "\n";
    if (given < 0) script += std::string("untick ") + name + "\n";
  };
  option(keep_rfs_, "CONSERRFS");
  option(stock_, "GESTIONSTOCK");
  option(auto_update_, "MAJAUTO");
  option(zabo_barcodes_, "IGENCOD");
  return script + "press OKBUTTON\nclose\n";
}

}  // namespace

std::unique_ptr<Command> make_import_command() { return std::make_unique<ImportCommand>(); }

}  // namespace app
