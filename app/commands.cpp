#include "app/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/module_loader.h"
#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/database.h"
#include "host/dates.h"
#include "host/error_state.h"
#include "host/headless.h"
#include "host/log_library.h"
#include "host/paths.h"
#include "host/record_json.h"
#include "host/records.h"
#include "app/store_list.h"
#include "plugin/store_selection.h"

namespace app {
namespace {

int fail(const std::string& message, int status = 1) {
  std::cerr << "zabowin: " << message << "\n";
  return status;
}

// Shows the windows' message boxes on the terminal.
void print_messages(host::HeadlessBackend& h) {
  h.on_message([](const host::ShownMessage& m) {
    std::string text = host::to_utf8(m.text);
    for (char& c : text)
      if (c == '|') c = '\n';
    std::cout << "[message] " << text << "\n";
  });
}

int to_int(const std::string& s, const char* what, bool& ok) {
  try {
    size_t used = 0;
    int v = std::stoi(s, &used);
    if (used == s.size()) return v;
  } catch (...) {
  }
  ok = false;
  std::cerr << "zabowin: " << what << " must be a whole number: " << s << "\n";
  return 0;
}

}  // namespace

bool enter_folder(const std::string& folder) {
  ::mkdir(folder.c_str(), 0777);
  if (::chdir(folder.c_str()) != 0) {
    std::cerr << "zabowin: cannot use the data folder " << folder << ": " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

void Commands::add_to(CLI::App& cli) {
  auto* init = cli.add_subcommand("init", "Create an empty head office (the database with every file)");
  init->callback([this] { chosen_ = [this] { return this->init(); }; });

  auto* load = cli.add_subcommand("load", "Add records from a JSON file: {\"ENTVTE\": [{...}], ...}, all or nothing");
  load->add_option("file", file_, "JSON file")->required();
  load->callback([this] { chosen_ = [this] { return this->load(); }; });

  auto* dump = cli.add_subcommand("dump", "Print a host file's records as JSON, in record order");
  dump->add_option("file", file_, "Host file name (ENTVTE, DEBIT, DETVTE, ...)")->required();
  dump->callback([this] { chosen_ = [this] { return this->dump(); }; });

  auto* demo_data = cli.add_subcommand("demo-data", "Fill an empty head office with realistic sales");
  demo_data->add_option("--stores", demo_.stores, "Number of stores")->check(CLI::Range(1, 140));
  demo_data->add_option("--days", demo_.days, "Sales days per store")->check(CLI::Range(1, 5000));
  demo_data->add_option("--tickets", demo_.tickets, "Tickets per store and day")->check(CLI::Range(0, 5000));
  demo_data->add_option("--until", until_, "Last sales day (dd/mm/yyyy or yyyy-mm-dd; default yesterday)");
  demo_data->add_option("--seed", demo_.seed, "Random seed (same seed, same data)");
  demo_data->callback([this] { chosen_ = [this] { return this->demo_data(); }; });

  auto* demo = cli.add_subcommand("demo", "Create (or reuse) ./demo-office and run every capability on it");
  demo->callback([this] { chosen_ = [this] { return this->demo(); }; });

  auto* plugins = cli.add_subcommand("plugins", "Load the module and list the menu entries it registers");
  plugins->callback([this] { chosen_ = [this] { return this->plugins(); }; });

  auto* call = cli.add_subcommand("call", "Call an exported procedure of the module");
  call->add_option("procedure", procedure_, "Procedure name")->required();
  call->add_option("arguments", arguments_, "Its arguments");
  call->footer(
      "Procedures and arguments:\n"
      "  ADD_PLUGINS\n"
      "  CONTROLEXPORTVTE PATH [STORES]\n"
      "  EXPORTVENTE DATE_FIN NB_JOUR CODE_MAG DOSSIER MAPPING\n"
      "  IMPORTVENTE FILE CODE_RFS GESTIONSTOCK CONSERRFS IGENCOD MAJAUTO\n"
      "  EXPORTVENTESPORT2000 DATE_FIN NB_JOUR CODE_MAG DOSSIER MAPPING IDF CODES\n"
      "  EXPORTVTEW, GENERATIONDESFICHIER, IMPORTATIONDESVENTES, EXPORTVTESPORT2000 (windows; see open)\n"
      "Dates dd/mm/yyyy or yyyy-mm-dd; stores 1,5,12 or ranges 3-7.");
  call->callback([this] { chosen_ = [this] { return this->call(); }; });

  auto* open = cli.add_subcommand("open", "Run a window procedure headless, driven by a script of user actions");
  open->add_option("procedure", procedure_, "Window procedure (EXPORTVTEW, GENERATIONDESFICHIER, ...)")->required();
  open->add_option("--script", script_, "Script file (set, tick, press, pick, key, answer, close...)");
  open->callback([this] { chosen_ = [this] { return this->open(); }; });
}

int Commands::run() { return chosen_ ? chosen_() : 2; }

int Commands::init() {
  if (!host::Database::get()) return fail(host::ERROR());
  for (host::RecordFile* f : host::RecordFile::all())
    if (!f->create_storage()) return fail(std::string(f->name()) + ": " + host::ERROR());
  std::cout << "Head office ready: " << host::to_utf8(host::current_folder()) << "/zabowin.db\n";
  return 0;
}

int Commands::load() {
  std::ifstream in(file_);
  if (!in) return fail("cannot read " + file_ + ": " + std::strerror(errno));
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(in);
  } catch (const nlohmann::json::parse_error& e) {
    return fail(file_ + ": not valid JSON (" + e.what() + ")");
  }
  host::LoadResult r = host::load_records(document);
  if (!r.ok) return fail(file_ + ": " + r.error + "; nothing was loaded");
  std::cout << r.records << " records loaded from " << file_ << "\n";
  return 0;
}

int Commands::dump() {
  host::RecordFile* f = host::RecordFile::find(file_);
  if (!f) return fail("unknown host file " + file_, 2);
  nlohmann::json records = host::dump_records(*f);
  if (host::ERRORCODE() != 0 && host::ERRORCODE() != host::kRecordNotAvailable) return fail(host::ERROR());
  std::cout << records.dump(1) << "\n";
  return 0;
}

int Commands::demo_data() {
  if (!until_.empty()) {
    auto d = host::parse_date(until_);
    if (!d) return fail("--until: not a date: " + until_, 2);
    demo_.until = *d;
  }
  DemoSummary s;
  std::string error;
  if (!make_demo_data(demo_, s, error)) return fail(error);
  std::cout << "Demo head office: " << s.stores << " stores, " << s.days << " sales days, " << s.tickets
            << " tickets, " << s.lines << " detail lines\n";
  return 0;
}

int Commands::demo() {
  if (!enter_folder("demo-office")) return 1;
  std::string here = host::to_utf8(host::current_folder());
  std::cout << "== Demo head office in " << here << "\n";
  host::Database* db = host::Database::get();
  if (!db) return fail(host::ERROR());
  host::use_file(host::ENTVTE);
  int64_t days = host::ENTVTE.records();
  host::release_file(host::ENTVTE);
  if (days == 0) {
    DemoSummary s;
    std::string error;
    if (!make_demo_data(demo_, s, error)) return fail(error);
    std::cout << "Created demo sales: " << s.stores << " stores, " << s.days << " sales days, " << s.tickets
              << " tickets, " << s.lines << " detail lines\n";
  } else {
    std::cout << "Reusing the existing demo sales (" << days << " sales days)\n";
  }
  std::cout << "\n== Records\n";
  for (host::RecordFile* f : host::RecordFile::all()) {
    host::use_file(*f);
    std::cout << "  " << f->name() << ": " << f->records() << " records\n";
    host::release_file(*f);
  }
  std::cout << "\n== Menu entries registered by the plug-in\n";
  if (int status = plugins(); status != 0) return status;
  std::cout << "\nDatabase: " << here << "/zabowin.db (try: sqlite3 " << here << "/zabowin.db 'select * from MAGASIN')\n";
  return 0;
}

int Commands::plugins() {
  std::string error;
  const Module* m = load_module(error);
  if (!m) return fail(error);
  host::clear_registered_plugins();
  m->add_plugins();
  int n = 0;
  for (const host::PluginEntry& e : host::registered_plugins()) {
    std::string caption = e.caption;
    if (!caption.empty() && caption.back() == '\0') caption.pop_back();
    std::cout << ++n << ". " << host::to_utf8(caption) << "  ->  " << e.procedure << "  (" << e.real << ", "
              << e.integer << ")\n";
  }
  return 0;
}

int Commands::call() {
  std::string error;
  const Module* m = load_module(error);
  if (!m) return fail(error);
  host::HeadlessBackend& h = host::install_headless();
  print_messages(h);
  std::string proc = procedure_;
  for (char& c : proc) c = char(std::toupper(static_cast<unsigned char>(c)));
  const auto& a = arguments_;
  auto need = [&](size_t low, size_t high) {
    if (a.size() >= low && a.size() <= high) return true;
    std::cerr << "zabowin: " << proc << " takes " << low << (high > low ? " to " + std::to_string(high) : "")
              << " arguments (see zabowin call --help)\n";
    return false;
  };
  auto host_text = [](const std::string& s) { return host::from_utf8_lossy(s); };
  auto date_arg = [&](const std::string& s, bool& ok) {
    auto d = host::parse_date(s);
    if (!d) {
      ok = false;
      std::cerr << "zabowin: not a date: " << s << "\n";
    }
    return d.value_or(0);
  };
  bool ok = true;
  uint8_t myerror = 0;
  if (proc == "ADD_PLUGINS") {
    if (!need(0, 0)) return 2;
    return plugins();
  }
  if (auto window = window_procedure(*m, proc)) {
    if (!need(0, 0)) return 2;
    window();
    return 0;
  }
  // The worker's run log, opened once the arguments are known to be good.
  std::string log;
  auto open_log = [&] { log = host::LOGBOTNAMEFILE(); };
  if (proc == "CONTROLEXPORTVTE") {
    if (!need(1, 2)) return 2;
    uint8_t tmag[plugin::kStoreSelectionSize] = {};
    uint8_t selm = a.size() == 2 ? 1 : 0;
    if (selm && !read_store_list(a[1], tmag, error)) return fail(error, 2);
    open_log();
    m->controlexportvte(&myerror, tmag, selm, host_text(a[0]).c_str());
  } else if (proc == "EXPORTVENTE") {
    if (!need(5, 5)) return 2;
    int32_t date = date_arg(a[0], ok);
    int days = to_int(a[1], "NB_JOUR", ok), store = to_int(a[2], "CODE_MAG", ok);
    if (!ok) return 2;
    open_log();
    const char* name = m->exportvente(date, days, store, &myerror, host_text(a[3]).c_str(), host_text(a[4]).c_str());
    std::cout << host::to_utf8(name) << "\n";
  } else if (proc == "IMPORTVENTE") {
    if (!need(6, 6)) return 2;
    int stock = to_int(a[2], "GESTIONSTOCK", ok), keep = to_int(a[3], "CONSERRFS", ok);
    int gencod = to_int(a[4], "IGENCOD", ok), maj = to_int(a[5], "MAJAUTO", ok);
    if (!ok) return 2;
    open_log();
    m->importvente(host_text(a[0]).c_str(), host_text(a[1]).c_str(), uint8_t(stock), uint8_t(keep), &myerror,
                   uint8_t(gencod), uint8_t(maj));
  } else if (proc == "EXPORTVENTESPORT2000") {
    if (!need(7, 7)) return 2;
    int32_t date = date_arg(a[0], ok);
    int days = to_int(a[1], "NB_JOUR", ok), store = to_int(a[2], "CODE_MAG", ok);
    if (!ok) return 2;
    open_log();
    m->exportventesport2000(date, days, store, &myerror, host_text(a[3]).c_str(), host_text(a[4]).c_str(),
                            host_text(a[5]).c_str(), host_text(a[6]).c_str());
  } else {
    return fail("the module exports no procedure " + procedure_, 2);
  }
  std::cout << "Log: " << host::to_utf8(log) << "\n";
  return myerror ? 1 : 0;
}

int Commands::open() {
  std::string error;
  const Module* m = load_module(error);
  if (!m) return fail(error);
  auto window = window_procedure(*m, procedure_);
  if (!window) return fail("no window procedure " + procedure_, 2);
  host::HeadlessBackend& h = host::install_headless();
  print_messages(h);
  if (!script_.empty()) {
    std::ifstream in(script_);
    if (!in) return fail("cannot read the script " + script_ + ": " + std::strerror(errno), 2);
    std::stringstream text;
    text << in.rdbuf();
    if (!h.add_script_text(text.str())) {
      for (const std::string& p : h.problems()) std::cerr << "zabowin: " << script_ << ": " << p << "\n";
      return 2;
    }
  }
  window();
  auto problems = h.problems();
  for (const std::string& p : problems) std::cerr << "zabowin: " << script_ << ": " << p << "\n";
  return problems.empty() ? 0 : 1;
}

}  // namespace app
