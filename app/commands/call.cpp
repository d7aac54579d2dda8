// zabowin call PROCEDURE [ARGUMENTS]: an exported procedure of the module called with
// arguments typed on the command line; a worker writes its run log.
#include <cctype>
#include <iostream>

#include "app/command.h"
#include "app/command_support.h"
#include "app/module_loader.h"
#include "app/store_list.h"
#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/typed_date.h"
#include "host/library/log_library.h"
#include "host/runtime/threads.h"
#include "host/window/headless.h"
#include "plugin/store_selection.h"

namespace app {
namespace {

std::string host_text(const std::string& s) { return host::from_utf8_lossy(s); }

// A path argument as the procedure takes it: a relative one from the folder zabowin was
// started in. An empty one stays empty: the procedure's own default (the data folder).
std::string host_path(const std::string& s) { return s.empty() ? s : host_text(from_launch_folder(s)); }

class CallCommand : public Command {
 public:
  void add_options(CLI::App& c, CLI::App&) override {
    c.add_option("procedure", procedure_, "Procedure name")->required();
    c.add_option("arguments", arguments_, "Its arguments");
    c.footer(
        "Procedures and arguments:\n"
        "  ADD_PLUGINS\n"
        "  CONTROLEXPORTVTE PATH [STORES]\n"
        "  EXPORTVENTE DATE_FIN NB_JOUR CODE_MAG DOSSIER MAPPING\n"
        "  IMPORTVENTE FILE CODE_RFS GESTIONSTOCK CONSERRFS IGENCOD MAJAUTO\n"
        "  EXPORTVENTESPORT2000 DATE_FIN NB_JOUR CODE_MAG DOSSIER MAPPING IDF CODES\n"
        "  EXPORTVTEW, GENERATIONDESFICHIER, IMPORTATIONDESVENTES, EXPORTVTESPORT2000 (windows; see open)\n"
        "Dates dd/mm/yyyy, dd/mm/yy or yyyy-mm-dd; stores 1,5,12 or ranges 3-7; relative paths from the folder\n"
        "zabowin was started in.");
  }
  int run() override;

 private:
  // The worker's run: 2 for bad arguments, else 0 or 1 by its error flag and its log.
  int call_worker(const Module& m, const std::string& proc);
  bool need(const std::string& proc, size_t low, size_t high) const;
  int32_t date_arg(const std::string& s, bool& ok) const;
  std::string mapping_arg(const std::string& typed, bool& ok) const;

  std::string procedure_;
  std::vector<std::string> arguments_;
};

int CallCommand::run() {
  std::string error;
  const Module* m = load_module(error);
  if (!m) return fail(error);
  print_messages(host::install_headless());
  std::string proc = procedure_;
  for (char& c : proc) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (proc == "ADD_PLUGINS") return need(proc, 0, 0) ? run_command_line({"plugins"}) : 2;
  if (auto window = window_procedure(*m, proc)) {
    if (!need(proc, 0, 0)) return 2;
    size_t logs_before = host::named_logs().size();
    window();
    host::join_started_threads();
    return window_runs_status(logs_before);
  }
  return call_worker(*m, proc);
}

int CallCommand::call_worker(const Module& m, const std::string& proc) {
  const auto& a = arguments_;
  bool ok = true;
  uint8_t myerror = 0;
  std::string log;
  // The worker's run log, opened once the arguments are known to be good, with the
  // run's title as its first line; without it the worker is not called.
  auto open_log = [&](const char* title) { return open_run_log(host::cp(title), log); };
  if (proc == "CONTROLEXPORTVTE") {
    if (!need(proc, 1, 2)) return 2;
    uint8_t tmag[plugin::kStoreSelectionSize] = {};
    uint8_t selm = a.size() == 2 ? 1 : 0;
    std::string error;
    if (selm && !read_store_list(a[1], tmag, error)) return fail(error, 2);
    if (!open_log("Contrôle des exportations des ventes")) return 1;
    m.controlexportvte(&myerror, tmag, selm, host_path(a[0]).c_str());
  } else if (proc == "EXPORTVENTE") {
    if (!need(proc, 5, 5)) return 2;
    int32_t date = date_arg(a[0], ok);
    int days = to_int(a[1], "NB_JOUR", ok), store = to_int(a[2], "CODE_MAG", ok);
    std::string mapping = mapping_arg(a[4], ok);
    if (!ok) return 2;
    if (!open_log("Exportation des ventes")) return 1;
    const char* name = m.exportvente(date, days, store, &myerror, host_path(a[3]).c_str(), host_text(mapping).c_str());
    std::cout << host::to_utf8(name) << "\n";
  } else if (proc == "IMPORTVENTE") {
    if (!need(proc, 6, 6)) return 2;
    int stock = to_int(a[2], "GESTIONSTOCK", ok), keep = to_int(a[3], "CONSERRFS", ok);
    int gencod = to_int(a[4], "IGENCOD", ok), maj = to_int(a[5], "MAJAUTO", ok);
    if (!ok) return 2;
    if (!open_log("Importation des ventes")) return 1;
    m.importvente(host_path(a[0]).c_str(), host_text(a[1]).c_str(), uint8_t(stock), uint8_t(keep), &myerror,
                  uint8_t(gencod), uint8_t(maj));
  } else if (proc == "EXPORTVENTESPORT2000") {
    if (!need(proc, 7, 7)) return 2;
    int32_t date = date_arg(a[0], ok);
    int days = to_int(a[1], "NB_JOUR", ok), store = to_int(a[2], "CODE_MAG", ok);
    std::string mapping = mapping_arg(a[4], ok);
    if (!ok) return 2;
    if (!open_log("Exportation des ventes [Format DXR]")) return 1;
    m.exportventesport2000(date, days, store, &myerror, host_path(a[3]).c_str(), host_text(mapping).c_str(),
                           host_text(a[5]).c_str(), host_text(a[6]).c_str());
  } else {
    return fail("the module exports no procedure " + procedure_, 2);
  }
  // The log closed as every run's is: by the outcome, never left under its running name.
  std::string final_name;
  int status = close_run_log(log, myerror != 0, final_name);
  std::cout << "Log: " << host::to_utf8(final_name) << "\n";
  return status;
}

bool CallCommand::need(const std::string& proc, size_t low, size_t high) const {
  if (arguments_.size() >= low && arguments_.size() <= high) return true;
  std::cerr << "zabowin: " << proc << " takes " << low << (high > low ? " to " + std::to_string(high) : "")
            << " arguments (see zabowin call --help)\n";
  return false;
}

int32_t CallCommand::date_arg(const std::string& s, bool& ok) const {
  auto d = host::read_typed_date(s);
  if (!d || *d == 0) {
    ok = false;
    std::cerr << "zabowin: not a date (" << host::kTypedDateForms << "): " << s << "\n";
    return 0;
  }
  return d.value_or(0);
}

// A mapping typed as 7=12,8=13 becomes the mapping string.
std::string CallCommand::mapping_arg(const std::string& typed, bool& ok) const {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string why;
  if (read_mapping(typed, pairs, why)) return mapping_string(pairs);
  ok = false;
  std::cerr << "zabowin: MAPPING: " << why << "\n";
  return std::string();
}

}  // namespace

std::unique_ptr<Command> make_call_command() { return std::make_unique<CallCommand>(); }

}  // namespace app
