/*
 * Implements the Commands class. add_to builds every subcommand on one CLI::App with its options
 * bound to Commands fields, and each callback stores a lambda in chosen_ that run() calls later.
 * The export, status and import commands load the module, open the database, build a script of the
 * actions a person would take in a window, and run that window headless. They then read its
 * messages, new files and run log into a RunReport. demo calls those same members on a demo-office
 * folder by setting the fields directly; demo_import then imports the interchange files into a
 * second office and compares the day totals.
 */
#include "app/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <map>
#include <climits>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <utility>

#include "app/help.h"
#include "app/module_loader.h"
#include "app/run_logs.h"
#include "app/run_report.h"
#include "app/terminal_status.h"
#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/database.h"
#include "host/dates.h"
#include "host/error_state.h"
#include "host/headless.h"
#include "host/ini.h"
#include "host/log_library.h"
#include "host/paths.h"
#include "host/picture.h"
#include "host/threads.h"
#include "host/record_json.h"
#include "host/records.h"
#include "app/store_list.h"
#include "plugin/store_selection.h"

namespace app {
namespace {

// This fail only prints the line and returns the status; it keeps no record of the message.
int fail(const std::string& message, int status = 1) {
  std::cerr << "zabowin: " << message << "\n";
  return status;
}

// Shows the windows' message boxes on the terminal.
void print_messages(host::HeadlessBackend& h) {
  // Each message box is printed as it is shown, with '|' turned into a line break.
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
    // Trailing characters are rejected by comparing `used` with the length, e.g. "5x" fails.
    // Exceptions from stoi are caught, and `ok` is only ever cleared.
    int v = std::stoi(s, &used);
    if (used == s.size()) return v;
  } catch (...) {
  }
  ok = false;
  std::cerr << "zabowin: " << what << " must be a whole number: " << s << "\n";
  return 0;
}

}  // namespace

bool enter_folder(const std::string& folder, bool create) {
  // The result of mkdir is not checked; an existing folder is fine, and a real failure shows at
  // chdir.
  if (create) ::mkdir(folder.c_str(), 0777);
  if (::chdir(folder.c_str()) != 0) {
    // A missing folder without `create` is reported as a missing head office, naming the init
    // command.
    if (errno == ENOENT && !create) {
      std::cerr << "zabowin: no head office in " << folder << ": run zabowin -C " << folder << " init\n";
      return false;
    }
    std::cerr << "zabowin: cannot use the data folder " << folder << ": " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

bool holds_head_office(const std::string& shown) {
  struct stat st;
  // A head office here is a regular file zabowin.db in the current folder; a folder of that name
  // does not count.
  if (::stat("zabowin.db", &st) == 0 && S_ISREG(st.st_mode)) return true;
  std::cerr << "zabowin: no head office in " << shown << ": run zabowin -C " << shown << " init\n";
  return false;
}

void Commands::add_to(CLI::App& cli) {
  // The App is kept so that help() can build the manual page, the completion script or a command's
  // help from it later.
  cli_ = &cli;
  auto* init = cli.add_subcommand("init", "Create an empty head office (the database with every file)");
  // Every callback only stores which member to call. Nothing runs during parsing, so all the
  // subcommand's options are set before run().
  init->callback([this] { chosen_ = [this] { return this->init(); }; });

  auto* load = cli.add_subcommand("load", "Add records from a JSON file: {\"ENTVTE\": [{...}], ...}, all or nothing");
  // file_ is shared by load, dump, control and import. Only one subcommand's callback sets
  // chosen_, so the shared field holds that command's value.
  load->add_option("file", file_, "JSON file")->required();
  load->callback([this] { chosen_ = [this] { return this->load(); }; });

  auto* dump = cli.add_subcommand("dump", "Print a host file's records as JSON, in record order");
  dump->add_option("file", file_, "Host file name (ENTVTE, DEBIT, DETVTE, ...)")->required();
  dump->callback([this] { chosen_ = [this] { return this->dump(); }; });

  auto* demo_data = cli.add_subcommand("demo-data", "Fill an empty head office with realistic sales");
  // CLI11 checks these ranges while parsing; a value outside them is a parse error.
  demo_data->add_option("--stores", demo_.stores, "Number of stores")->check(CLI::Range(1, 140));
  demo_data->add_option("--days", demo_.days, "Sales days per store")->check(CLI::Range(1, 5000));
  demo_data->add_option("--tickets", demo_.tickets, "Tickets per store and day")->check(CLI::Range(0, 5000));
  // until_ stays text here; demo_data reads it as a date.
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
  // The footer appears in "call --help" and lists the arguments call() checks for each procedure.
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

  // The launch folder is taken when the subcommands are added. Relative paths therefore resolve
  // against the folder zabowin started in only if add_to runs before the change into the data
  // folder.
  launch_folder_ = std::filesystem::current_path().string();
  // The three options of every range command write into the same from_, to_ and stores_ fields.
  auto add_range = [this](CLI::App* c, const char* default_text) {
    c->add_option("--from", from_, std::string("First sales day (dd/mm/yyyy or yyyy-mm-dd; ") + default_text + ")");
    c->add_option("--to", to_, std::string("Last sales day (") + default_text + ")");
    c->add_option("--stores", stores_, "Only these stores: 1,5,12 or ranges 3-7");
  };

  auto* exp = cli.add_subcommand(
      "export-accounting", "Export sales days to the accounting CSV, as the window \"Exportation des ventes\" does");
  // The text only documents the default; export_accounting applies it through read_range.
  add_range(exp, "default: yesterday");
  exp->add_flag("--skip-exported", skip_exported_, "Leave out the days already exported at least once");
  exp->add_option("--dir", dir_, "Folder of the export file (default: the folder kept by the window)");
  // json_ is shared by every command that offers --json.
  exp->add_flag("--json", json_, "Print one JSON object: outcome, log, files, days exported and refused");
  exp->footer(
      "Opens the export window headless, sets its dates, stores, option and folder, presses Ok and closes it\n"
      "(the window's options are kept as a person would leave them). Prints the export file and the run's log.\n"
      "Exit status: 0 the run had no error (log *O.INF), 1 it had errors (log *E.INF), 2 bad usage.");
  exp->callback([this] { chosen_ = [this] { return this->export_accounting(); }; });

  auto* status = cli.add_subcommand("status", "List the sales days with their accounting export state");
  // status passes the widest dates to read_range, so no day is left out by default.
  add_range(status, "default: every day");
  status->add_flag("--json", json_, "Print the days as JSON: store, date, day number and export state of each");
  status->add_flag("--summary", summary_, "Print only the number of days in each state");
  status->footer(
      "States (the icons of the export window's list): 0 no icon (exported, no ticket now), 1 not exported,\n"
      "2 incomplete update (cannot be exported), 3 exported and unchanged, 4 changed since its export,\n"
      "5 exported but its update is now incomplete. Most recent days first.");
  status->callback([this] { chosen_ = [this] { return this->status(); }; });

  auto* control = cli.add_subcommand(
      "control", "Control the exported days: export those never exported, report those changed since");
  // control offers --stores but not --from or --to, so from_ and to_ stay empty for it.
  control->add_option("--file", file_, "Export file for the days never exported")->required();
  control->add_option("--stores", stores_, "Only these stores: 1,5,12 or ranges 3-7");
  control->add_flag("--json", json_, "Print one JSON object: outcome, log, files, days exported and refused");
  control->footer("Exit status: 0 no error (log *O.INF), 1 errors or changed days (log *E.INF), 2 bad usage.");
  control->callback([this] { chosen_ = [this] { return this->control(); }; });

  auto* inter = cli.add_subcommand(
      "export-interchange", "Export sales to another head office (VTEN files), as the window \"Exportation des ventes "
                            "[Format Zabo]\" does");
  // store_export copies date_ into from_ and reads it through read_range.
  inter->add_option("--date", date_, "Most recent sales day (dd/mm/yyyy or yyyy-mm-dd; default: today)");
  inter->add_option("--days", days_, "Sales days per store, from that day backwards (default: the window's)")
      ->check(CLI::Range(0, 9999));
  inter->add_option("--stores", stores_, "Only these stores: 1,5,12 or ranges 3-7 (default: every store)");
  inter->add_option("--dir", dir_, "Folder of the files (default: the folder kept by the window)");
  // The option can be repeated; store_export joins the pairs of every occurrence in order.
  inter->add_option("--map", maps_, "Store mapping ZABO=FOURN (repeat, or 7=12,8=13); replaces the window's mapping");
  inter->add_flag("--json", json_, "Print one JSON object: outcome, log, files written, errors");
  inter->footer(
      "Opens the interchange export window headless, sets its fields, types the mapping into \"Mappage des magasins\"\n"
      "when --map is given, presses Ok and closes it. Prints every file written and the run's log.\n"
      "Exit status: 0 the run had no error (log *O.INF), 1 it had errors (log *E.INF), 2 bad usage.");
  inter->callback([this] { chosen_ = [this] { return this->export_interchange(); }; });

  auto* dxr = cli.add_subcommand(
      "export-dxr", "Export sales as DXR files for the partner network, as the window EXPORTVTESPORT2000 does");
  // Both are required, and export_dxr checks their characters and length before the window opens.
  dxr->add_option("--id", idf_, "File identifier (up to 8 characters)")->required();
  dxr->add_option("--company", company_, "Company code (up to 6 characters)")->required();
  dxr->add_option("--date", date_, "Most recent sales day (dd/mm/yyyy or yyyy-mm-dd; default: today)");
  dxr->add_option("--days", days_, "Sales days per store, from that day backwards (default: the window's)")
      ->check(CLI::Range(0, 9999));
  dxr->add_option("--stores", stores_, "Only these stores: 1,5,12 or ranges 3-7 (default: every store)");
  dxr->add_option("--dir", dir_, "Folder of the files (default: the folder kept by the window)");
  dxr->add_option("--map", maps_, "Store mapping ZABO=FOURN (repeat, or 7=12,8=13); replaces the window's mapping");
  dxr->add_flag("--json", json_, "Print one JSON object: outcome, log, files written, errors");
  dxr->footer(
      "Opens the DXR export window headless, sets its fields, types the mapping into \"Mappage des magasins\" when\n"
      "--map is given, presses Ok and closes it. Prints every file written and the run's log.\n"
      "Exit status: 0 the run had no error (log *O.INF), 1 it had errors (log *E.INF), 2 bad usage.");
  dxr->callback([this] { chosen_ = [this] { return this->export_dxr(); }; });

  auto* imp = cli.add_subcommand(
      "import", "Import an interchange file (VTEN...txt) into the sales records, as the window \"Importation des "
                "ventes [Format Zabo]\" does");
  imp->add_option("file", file_, "Interchange file")->required();
  imp->add_option("--rfs", rfs_, "Sub-family of the articles this office does not know");
  // import_sales ticks a box for a positive value and unticks it for a negative one. At 0 the
  // window keeps its saved setting.
  imp->add_flag("--keep-rfs,!--no-keep-rfs", keep_rfs_, "Keep the file's sub-family when this office has it");
  imp->add_flag("--stock,!--no-stock", stock_, "Keep the article stock counters during the import");
  imp->add_flag("--auto-update,!--no-auto-update", auto_update_, "Run the sales update after the import");
  imp->add_flag("--zabo-barcodes,!--supplier-barcodes", zabo_barcodes_,
                "Find articles by the internal bar codes (column 21) instead of the supplier ones (column 22)");
  imp->add_flag("--json", json_, "Print one JSON object: outcome, log, what was added, changed, deleted, refused");
  // With --dry-run, import_sales runs the whole import with the database in dry-run mode and keeps
  // no settings writes.
  imp->add_flag("--dry-run", dry_run_, "Run the whole import, then take it back: shows what it would do");
  imp->footer(
      "Opens the import window headless, sets the file and the options given (the others keep the window's saved\n"
      "values), presses Ok and closes it. Prints the run's log and a summary.\n"
      "Exit status: 0 the run had no error (log *O.INF), 1 it had errors (log *E.INF) or the window refused the\n"
      "file or the sub-family, 2 bad usage.");
  imp->callback([this] { chosen_ = [this] { return this->import_sales(); }; });

  // One-off options of these commands stay out of the windows' saved settings.
  for (CLI::App* one_off : {exp, status, control, inter, dxr, imp}) {
    // One save_ field serves all six commands. Once a subcommand is parsed, keep_ini_writes gets
    // its value.
    one_off->add_flag("--save", save_, "Keep the options given in the window's saved settings (zabowin.ini)");
    one_off->parse_complete_callback([this] { host::keep_ini_writes(save_); });
  }

  auto* help = cli.add_subcommand("help", "Print the help of a command, with an example");
  // The command named for help goes into procedure_, the field call and open use for their
  // procedure.
  help->add_option("command", procedure_, "The command");
  help->add_flag("--man", man_, "Print the manual page (roff) instead");
  help->add_flag("--completion", completion_, "Print the bash completion script instead");
  help->callback([this] { chosen_ = [this] { return this->help(); }; });

  auto* logs = cli.add_subcommand("logs", "List the run logs, newest first, with their outcome and title");
  logs->add_flag("--last", last_, "Print the newest log instead");
  // logs calls a free function directly, with --last passed through.
  logs->callback([this] { chosen_ = [this] { return print_run_logs(last_); }; });

  auto* open = cli.add_subcommand("open", "Run a window procedure headless, driven by a script of user actions");
  open->add_option("procedure", procedure_, "Window procedure (EXPORTVTEW, GENERATIONDESFICHIER, ...)")->required();
  open->add_option("--script", script_, "Script file (set, tick, press, pick, key, answer, close...)");
  open->callback([this] { chosen_ = [this] { return this->open(); }; });
}

// An empty chosen_ means no subcommand was given: bad usage.
int Commands::run() { return chosen_ ? chosen_() : 2; }

int Commands::help() {
  // --man wins over --completion, which wins over a command name. A name with no help text is bad
  // usage (2).
  if (man_) std::cout << man_page(*cli_);
  else if (completion_) std::cout << bash_completion(*cli_);
  else if (std::string text = command_help(*cli_, procedure_); !text.empty()) std::cout << text;
  else return fail("no command " + procedure_ + " (see zabowin --help)", 2);
  return 0;
}

int Commands::init() {
  if (!host::Database::get()) return fail(host::ERROR());
  // Storage is made for each host file in turn, and the loop stops at the first file that fails,
  // naming it.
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
  // A failed load reports its reason and says nothing was loaded; on success the count of records
  // added is printed.
  host::LoadResult r = host::load_records(document);
  if (!r.ok) return fail(file_ + ": " + r.error + "; nothing was loaded");
  std::cout << r.records << " records loaded from " << file_ << "\n";
  return 0;
}

int Commands::dump() {
  host::RecordFile* f = host::RecordFile::find(file_);
  if (!f) return fail("unknown host file " + file_, 2);
  nlohmann::json records = host::dump_records(*f);
  // kRecordNotAvailable after the dump does not count as a failure; any other non-zero error code
  // does.
  if (host::ERRORCODE() != 0 && host::ERRORCODE() != host::kRecordNotAvailable) return fail(host::ERROR());
  // dump(1) indents the JSON by one space per level.
  std::cout << records.dump(1) << "\n";
  return 0;
}

int Commands::demo_data() {
  if (!until_.empty()) {
    auto d = host::parse_date(until_);
    // A --until that does not read as a date is bad usage (2), before any data is made.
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
  // The folder is created if needed and entered. Everything after this, including every command
  // the demo runs, works inside it.
  if (!enter_folder("demo-office", true)) return 1;
  std::string here = host::to_utf8(host::current_folder());
  std::cout << "== Demo head office in " << here << "\n";
  host::Database* db = host::Database::get();
  if (!db) return fail(host::ERROR());
  host::use_file(host::ENTVTE);
  // The number of ENTVTE records decides: none means demo sales are made, any means the existing
  // ones are reused.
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
  // The plug-in listing runs as the plugins command would; a non-zero status ends the demo with
  // it.
  if (int status = plugins(); status != 0) return status;
  std::cout << "\n== Accounting export of every sales day not exported yet (into " << here << "/exports)\n";
  {
    host::use_file(host::ENTVTE);
    int32_t first = host::TODAY();
    host::ENTVTE.set(host::EV_K_MAG_DATE);
    // The start date is today lowered to the smallest DATE_ENT over all ENTVTE records, so from_
    // becomes the earliest sales day.
    for (host::ENTVTE.next(); host::ERRORCODE() == 0; host::ENTVTE.next()) first = std::min(first, host::EV.DATE_ENT);
    host::release_file(host::ENTVTE);
    from_ = host::iso_date(first);
    // The fields are set as the options would be typed. to_ is cleared so the last day defaults to
    // yesterday, and --skip-exported is set.
    to_.clear();
    stores_.clear();
    skip_exported_ = true;
    dir_ = here + "/exports";
    ::mkdir(dir_.c_str(), 0777);
    int status = export_accounting();
    // Bad usage or script problems (2) end the demo with 1. Errors in the run (1) only get a note,
    // and the demo goes on.
    if (status == 2) return 1;
    if (status == 1) std::cout << "(the log names the days that could not be exported)\n";
  }
  std::cout << "\n== Interchange export of every store, the last 7 sales days (into " << here
            << "/exports/interchange, each store under its own code)\n";
  {
    std::string mapping;
    host::use_file(host::MAGASIN);
    host::MAGASIN.set(host::MAG_K_CODE_MAG);
    for (host::MAGASIN.next(); host::ERRORCODE() == 0; host::MAGASIN.next())
      mapping += (mapping.empty() ? "" : ",") + std::to_string(host::MAG.CODE_MAG) + "=" + std::to_string(host::MAG.CODE_MAG);
    host::release_file(host::MAGASIN);
    // The export covers 7 days, counted back from yesterday.
    date_ = host::iso_date(host::TODAY() - 1);
    days_ = 7;
    stores_.clear();
    maps_ = {mapping};
    dir_ = here + "/exports/interchange";
    ::mkdir(dir_.c_str(), 0777);
    // Only a status of 2 stops the demo; an export with errors lets it go on.
    if (export_interchange() == 2) return 1;

    std::cout << "\n== DXR export of every store, the last 7 sales days (into " << here
              << "/exports/dxr, identifier DEMO, company ZABO)\n";
    // The DXR export reuses the date, days, stores and mapping set for the interchange export, and
    // only changes the identifier, company and folder.
    idf_ = "DEMO";
    company_ = "ZABO";
    dir_ = here + "/exports/dxr";
    ::mkdir(dir_.c_str(), 0777);
    if (export_dxr() == 2) return 1;
  }
  std::cout << "\n== Export state of the sales days\n";
  from_.clear();
  // from_ is cleared so every day is counted, and --summary is set, so only the counts per state
  // are printed.
  summary_ = true;
  // Inside this if the local `status` hides the member function, so the call needs `this->`.
  if (int status = this->status(); status != 0) return status;
  std::cout << "\nDatabase: " << here << "/zabowin.db (try: sqlite3 " << here << "/zabowin.db 'select * from MAGASIN')\n";
  return demo_import(here);
}

int Commands::demo_import(const std::string& here) {
  // The second office is a sibling folder whose name is the first folder's absolute path followed
  // by "-2".
  std::string second = here + "-2";
  std::cout << "\n== Import of the interchange files into a second head office, " << second
            << " (same articles)\n";
  // What the second office must know, and the first office's totals of the exported days.
  nlohmann::json reference;
  // Each file's records are kept under its name, the shape load_records takes, so the second
  // office can be filled with them later.
  for (host::RecordFile* f : {&host::MAGASIN, &host::SOUS_FAMILLE, &host::MODELE, &host::CRITMOD, &host::EANART}) {
    host::use_file(*f);
    reference[f->name()] = host::dump_records(*f);
    host::release_file(*f);
  }
  // The first sub-family's CODE_RFS becomes the --rfs of each import; with no sub-family it stays
  // empty and no code is typed.
  std::string rfs = reference["SOUS_FAMILLE"].empty() ? "" : reference["SOUS_FAMILLE"][0]["CODE_RFS"].get<std::string>();
  std::map<std::pair<int, int32_t>, int64_t> totals;  // (store, day) -> hundredths
  for (host::RecordFile* f : {&host::ENTVTE, &host::DEBIT, &host::DETVTE}) host::use_file(*f);
  host::ENTVTE.set(host::EV_K_MAG_DATE);
  for (host::ENTVTE.next(); host::ERRORCODE() == 0; host::ENTVTE.next()) {
    // Only sales dated from seven days before today onwards are totalled.
    if (host::EV.DATE_ENT < host::TODAY() - 7) continue;
    // operator[] creates a zero total, so a sale with no detail lines still enters the comparison
    // with 0.
    int64_t& total = totals[{host::EV.CODE_MAG, host::EV.DATE_ENT}];
    host::DEBIT.clear();
    host::DEB.NO_ENT = host::EV.NO_ENT;
    // The DEBIT buffer is cleared and keyed by the sale's number. set_from then starts at the
    // sale's first DEBIT, and the loop ends when NO_ENT changes.
    host::DEBIT.set_from(host::DEB_K_ENT_CAI_DEB);
    for (host::DEBIT.next(); host::ERRORCODE() == 0 && host::DEB.NO_ENT == host::EV.NO_ENT; host::DEBIT.next()) {
      host::DVT.NO_DEBIT = host::DEB.NO_DEBIT;
      // The same keyed walk reads the detail lines of each DEBIT, adding each line's PVT in
      // hundredths.
      host::DETVTE.set_from(host::DVT_K_NO_DEB);
      for (host::DETVTE.next(); host::ERRORCODE() == 0 && host::DVT.NO_DEBIT == host::DEB.NO_DEBIT; host::DETVTE.next())
        total += host::DVT.PVT.hundredths();
    }
  }
  for (host::RecordFile* f : {&host::ENTVTE, &host::DEBIT, &host::DETVTE}) host::release_file(*f);
  std::vector<std::string> files;
  // The interchange files are listed before leaving the first office; their paths are kept as
  // UTF-8 for import_sales.
  for (const host::FolderEntry& f : host::list_folder(host::from_utf8_lossy(here) + "/exports/interchange/VTEN*.txt"))
    files.push_back(here + "/exports/interchange/" + host::to_utf8(f.name));

  // The first office's database is closed before the folder changes, so the next Database::get
  // opens the second office's zabowin.db.
  host::Database::close();
  if (!enter_folder(second, true)) return 1;
  if (!host::Database::get()) return fail(host::ERROR());
  host::use_file(host::MAGASIN);
  // Only an office with no stores is filled from `reference`, so running the demo again does not
  // load the records twice.
  bool empty = host::MAGASIN.records() == 0;
  host::release_file(host::MAGASIN);
  if (empty && !host::load_records(reference).ok) return fail("cannot prepare " + second);
  for (const std::string& f : files) {
    std::cout << "-- " << f << "\n";
    file_ = f;
    rfs_ = rfs;
    // stock_ = 1 ticks GESTIONSTOCK in the import window, and rfs_ gives the sub-family for
    // articles the office does not know.
    stock_ = 1;
    // Only a status of 2 stops the imports; a file imported with errors lets the next one go.
    if (import_sales() == 2) return 1;
  }
  // Every imported day's realised amount must be the first office's sales of that day.
  int agree = 0, differ = 0;
  host::use_file(host::OBJECTIF);
  for (const auto& [day, total] : totals) {
    host::OBJ.DATE = day.second;
    host::OBJ.CODE_MAG = static_cast<uint16_t>(day.first);
    host::OBJECTIF.get(host::OBJ_K_DATE_MAG);
    // REALISE is scaled to hundredths and rounded before comparing. Example: 123.45 gives 12345. A
    // day with no OBJECTIF record counts as differing.
    bool same = host::ERRORCODE() == 0 && std::llround(double(host::OBJ.REALISE) * 100) == total;
    if (same) ++agree;
    else ++differ, std::cout << "   differs: store " << day.first << " " << host::iso_date(day.second) << "\n";
  }
  host::release_file(host::OBJECTIF);
  std::cout << "Objective totals of the imported days: " << agree << " agree with the first office, " << differ
            << " differ\n";
  return differ == 0 ? 0 : 1;
}

int Commands::plugins() {
  std::string error;
  const Module* m = load_module(error);
  if (!m) return fail(error);
  // The registered list is cleared first, so the listing shows only what this add_plugins call
  // registers.
  host::clear_registered_plugins();
  m->add_plugins();
  int n = 0;
  for (const host::PluginEntry& e : host::registered_plugins()) {
    std::string caption = e.caption;
    // A trailing NUL in a caption is dropped before conversion.
    if (!caption.empty() && caption.back() == '\0') caption.pop_back();
    std::cout << ++n << ". " << host::to_utf8(caption) << "  ->  " << e.procedure << "\n";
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
  // The name is upper-cased, so "exportvente" finds EXPORTVENTE. The final error message names the
  // procedure as typed.
  for (char& c : proc) c = char(std::toupper(static_cast<unsigned char>(c)));
  const auto& a = arguments_;
  auto need = [&](size_t low, size_t high) {
    // Both bounds are inclusive. Example: need(1, 2) for CONTROLEXPORTVTE accepts one or two
    // arguments.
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
    // A bad date gives 0 with `ok` cleared, so the caller can check once after converting every
    // argument.
    return d.value_or(0);
  };
  // A mapping typed as 7=12,8=13 becomes the mapping string.
  auto mapping_arg = [&](const std::string& typed, bool& ok) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string why;
    // read_mapping reads the typed pairs, and mapping_string builds the procedure's mapping
    // argument from them.
    if (read_mapping(typed, pairs, why)) return mapping_string(pairs);
    ok = false;
    std::cerr << "zabowin: MAPPING: " << why << "\n";
    return std::string();
  };
  bool ok = true;
  uint8_t myerror = 0;
  if (proc == "ADD_PLUGINS") {
    if (!need(0, 0)) return 2;
    return plugins();
  }
  // A window procedure takes no arguments and runs without a script; its outcome is not read, and
  // the status is 0.
  if (auto window = window_procedure(*m, proc)) {
    if (!need(0, 0)) return 2;
    window();
    return 0;
  }
  // The worker's run log, opened once the arguments are known to be good.
  std::string log;
  // The log is opened only after the arguments are accepted, so a bad argument leaves no log
  // behind.
  auto open_log = [&] { log = host::LOGBOTNAMEFILE(); };
  if (proc == "CONTROLEXPORTVTE") {
    if (!need(1, 2)) return 2;
    uint8_t tmag[plugin::kStoreSelectionSize] = {};
    // STORES is optional. Without it, selm is 0 and tmag stays all zero.
    uint8_t selm = a.size() == 2 ? 1 : 0;
    if (selm && !read_store_list(a[1], tmag, error)) return fail(error, 2);
    open_log();
    m->controlexportvte(&myerror, tmag, selm, host_text(a[0]).c_str());
  } else if (proc == "EXPORTVENTE") {
    if (!need(5, 5)) return 2;
    // All conversions run before the single `ok` check, so every bad argument is reported in one
    // go.
    int32_t date = date_arg(a[0], ok);
    int days = to_int(a[1], "NB_JOUR", ok), store = to_int(a[2], "CODE_MAG", ok);
    std::string mapping = mapping_arg(a[4], ok);
    if (!ok) return 2;
    open_log();
    // The name the procedure returns is printed as UTF-8.
    const char* name = m->exportvente(date, days, store, &myerror, host_text(a[3]).c_str(), host_text(mapping).c_str());
    std::cout << host::to_utf8(name) << "\n";
  } else if (proc == "IMPORTVENTE") {
    if (!need(6, 6)) return 2;
    // The flags are converted as whole numbers and passed to the procedure as uint8_t.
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
    std::string mapping = mapping_arg(a[4], ok);
    if (!ok) return 2;
    open_log();
    m->exportventesport2000(date, days, store, &myerror, host_text(a[3]).c_str(), host_text(mapping).c_str(),
                            host_text(a[5]).c_str(), host_text(a[6]).c_str());
  } else {
    return fail("the module exports no procedure " + procedure_, 2);
  }
  // The printed log name is the one LOGBOTNAMEFILE gave.
  std::cout << "Log: " << host::to_utf8(log) << "\n";
  // Any non-zero myerror set by the procedure makes the status 1.
  return myerror ? 1 : 0;
}

int Commands::open() {
  std::string error;
  const Module* m = load_module(error);
  if (!m) return fail(error);
  auto window = window_procedure(*m, procedure_);
  // The procedure is looked up before the headless backend is installed; an unknown name is bad
  // usage.
  if (!window) return fail("no window procedure " + procedure_, 2);
  host::HeadlessBackend& h = host::install_headless();
  print_messages(h);
  if (!script_.empty()) {
    std::ifstream in(script_);
    if (!in) return fail("cannot read the script " + script_ + ": " + std::strerror(errno), 2);
    std::stringstream text;
    text << in.rdbuf();
    // When the script cannot be taken, its problems are printed and the window never opens.
    if (!h.add_script_text(text.str())) {
      for (const std::string& p : h.problems()) std::cerr << "zabowin: " << script_ << ": " << p << "\n";
      return 2;
    }
  }
  window();
  auto problems = h.problems();
  for (const std::string& p : problems) std::cerr << "zabowin: " << script_ << ": " << p << "\n";
  // Problems found while the window ran, such as an action that did not apply, make the status 1.
  return problems.empty() ? 0 : 1;
}

std::string Commands::from_launch_folder(const std::string& path) const {
  std::filesystem::path p(path);
  // Example: launched in /home/u, "exports" gives "/home/u/exports".
  return p.is_absolute() ? path : (std::filesystem::path(launch_folder_) / p).lexically_normal().string();
}

bool Commands::read_range(int32_t default_from, int32_t default_to, int32_t& from, int32_t& to, uint8_t* tmag) {
  from = default_from;
  to = default_to;
  // Each tuple points at the typed text, at the value to fill and at the option's name; only typed
  // options replace the defaults.
  for (auto [text, value, name] : {std::tuple{&from_, &from, "--from"}, std::tuple{&to_, &to, "--to"}}) {
    if (text->empty()) continue;
    auto d = host::parse_date(*text);
    if (!d) {
      std::cerr << "zabowin: " << name << ": not a date (dd/mm/yyyy or yyyy-mm-dd): " << *text << "\n";
      return false;
    }
    *value = *d;
  }
  // The order is checked only when both dates were typed; the dates are compared as numbers.
  if (!from_.empty() && !to_.empty() && from > to) {
    std::cerr << "zabowin: --from " << from_ << " comes after --to " << to_ << ": no day lies between\n";
    return false;
  }
  std::string error;
  // Without --stores, tmag is left as the caller set it.
  if (!stores_.empty() && !read_store_list(stores_, tmag, error)) {
    std::cerr << "zabowin: --stores: " << error << "\n";
    return false;
  }
  return true;
}

namespace {

// The path a person can open: host paths of the data folder made absolute.
std::string shown_path(const std::string& host_path) {
  std::string native = host::native_path(host_path);
  // An absolute native path is returned as it is; any other is joined to the current folder.
  if (!native.empty() && native[0] == '/') return native;
  return host::to_utf8(host::current_folder()) + "/" + native;
}

// The run log's final name: the current log with its "O.INF" or "E.INF" ending. Returns
// the exit status it stands for (0 or 1), or -1 when no renamed log is found.
int run_outcome(const std::string& log, std::string& final_name) {
  // The error name is tried first, so if both exist the run counts as having errors.
  for (bool errors : {true, false}) {
    std::string name = host::status_log_name(log, errors);
    if (host::file_exists(name)) {
      final_name = name;
      return errors ? 1 : 0;
    }
  }
  final_name = log;
  return -1;
}

// The actions in the host's store window that tick exactly the stores of `tmag`. The
// window lists the stores of MAGASIN: every store asked for must be one.
bool store_window_script(const uint8_t* tmag, std::string& script) {
  // The script starts from the NONE button and toggles each store in turn, ending with OKBUTTON.
  script = "press NONE\n";
  host::use_file(host::MAGASIN);
  bool ok = true;
  // The loop stops after the first code that MAGASIN does not hold.
  for (int code = 0; code < plugin::kStoreSelectionSize && ok; ++code) {
    if (!tmag[code]) continue;
    host::MAG.CODE_MAG = uint16_t(code);
    host::MAGASIN.get(host::MAG_K_CODE_MAG);
    if (host::ERRORCODE() != 0) {
      std::cerr << "zabowin: --stores: store " << code << " is not a store of this head office (MAGASIN)\n";
      ok = false;
    }
    script += "pick LIST =" + std::to_string(code) + "\npress TOGGLE\n";
  }
  host::release_file(host::MAGASIN);
  script += "press OKBUTTON\n";
  return ok;
}

std::string clip_blanks(std::string_view s) { return std::string(host::clip(s)); }

// The export states of the window's list, in the command line's language.
constexpr const char* kLegends[] = {
    "exported, no ticket now",
    "not exported",
    "update incomplete, cannot be exported",
    "exported",
    "changed since its export",
    "exported, update incomplete since",
};

}  // namespace

int Commands::export_accounting() {
  int32_t from = 0, to = 0;
  uint8_t tmag[plugin::kStoreSelectionSize] = {};
  // Both days default to yesterday when --from and --to are not given.
  if (!read_range(host::TODAY() - 1, host::TODAY() - 1, from, to, tmag)) return 2;
  std::string error;
  const Module* m = load_module(error);
  if (!m) return fail(error);
  if (!host::Database::get()) return fail(host::ERROR());

  // The script a person would follow in the window.
  std::string script = "set DATED " + host::FORMAT(from, "@d6") + "\nset DATEF " + host::FORMAT(to, "@d6") + "\n";
  if (stores_.empty()) {
    // Without --stores, SELECTMAG is unticked, so the window is not limited to a store selection.
    script += "untick SELECTMAG\n";
  } else {
    std::string stores_script;
    if (!store_window_script(tmag, stores_script)) return 2;
    script += "tick SELECTMAG\n" + stores_script;
  }
  script += skip_exported_ ? "tick NEEXPO\n" : "untick NEEXPO\n";
  // A typed --dir is taken from the launch folder; without it, the window keeps its saved folder.
  if (!dir_.empty()) script += "set DOSSIER " + from_launch_folder(dir_) + "\n";
  // The script presses Ok and then closes the window, so the window procedure can return.
  script += "press OKBUTTON\nclose\n";

  host::HeadlessBackend& h = host::install_headless();
  show_progress_on_terminal(h);
  if (!h.add_script_text(script)) return fail("cannot prepare the window script", 2);
  auto window = window_procedure(*m, "EXPORTVTEW");
  if (!window) return fail("the module has no EXPORTVTEW");
  window();
  // The threads the window started are joined before the messages and the log are read.
  host::join_started_threads();

  RunReport report{"export-accounting"};
  const std::string done = host::cp("Exportation terminée dans le fichier ");
  for (const host::ShownMessage& msg : h.messages()) {
    // The completion text is converted to the host's code page to match the messages. A message
    // starting with it names the export file, whose path follows the prefix; every other message
    // is reported as a message.
    if (msg.text.rfind(done, 0) == 0) report.files.push_back(shown_path(msg.text.substr(done.size())));
    else report.messages.push_back(host::to_utf8(msg.text));
  }
  for (const std::string& p : h.problems()) std::cerr << "zabowin: window script: " << p << "\n";
  std::string log;
  int outcome = run_outcome(host::current_log(), log);
  report.log = shown_path(log);
  // Script problems, or a log with no final name, give 2; otherwise the status is the log's 0 or
  // 1.
  report.status = !h.problems().empty() || outcome < 0 ? 2 : outcome;
  print_report(report, json_);
  return report.status;
}

int Commands::status() {
  int32_t from = 0, to = 0;
  uint8_t tmag[plugin::kStoreSelectionSize] = {};
  // The defaults are the extreme int32 values, so without --from and --to no day is filtered out.
  if (!read_range(INT32_MIN, INT32_MAX, from, to, tmag)) return 2;
  std::string error;
  const Module* m = load_module(error);
  if (!m) return fail(error);
  if (!host::Database::get()) return fail(host::ERROR());
  std::string unused_script;
  // The script is not used: it only checks that every store asked for is in MAGASIN.
  if (!stores_.empty() && !store_window_script(tmag, unused_script)) return 2;
  // The window lists every day with its state; it is opened and closed at once, on a
  // list tall enough to show every day.
  host::HeadlessBackend& h = host::install_headless();
  // A height of 0 makes the list show every row, so none is cut off.
  h.set_list_height(0);
  auto window = window_procedure(*m, "EXPORTVTEW");
  if (!window) return fail("the module has no EXPORTVTEW");
  window();
  host::join_started_threads();
  // The window's messages go to standard error, so standard output holds only the listing or the
  // JSON.
  for (const host::ShownMessage& msg : h.messages()) std::cerr << "zabowin: " << host::to_utf8(msg.text) << "\n";

  nlohmann::json out = nlohmann::json::array();
  int counts[6] = {};
  host::use_file(host::ENTVTE);
  for (const host::ListRow& row : h.list_rows("exportvteW", "LIST")) {
    // Cell 0 holds the store and the icon, cell 1 the date and cell 2 the sale's number; shorter
    // rows are skipped.
    if (row.size() < 3) continue;
    // The store code as stored: the list shows it through "@n3", "###" from 1,000 on.
    host::EV.NO_ENT = uint32_t(std::atoll(row[2].text.c_str()));
    host::ENTVTE.get(host::EV_K_NO_ENT);
    // The store comes from the ENTVTE record found by the sale's number; when none is found, the
    // text shown in cell 0 is used.
    int store = host::ERRORCODE() == 0 ? host::EV.CODE_MAG : std::atoi(row[0].text.c_str());
    // A date that does not read becomes 0, which still falls inside the default range.
    int32_t date = host::parse_date(host::strip_leading(row[1].text)).value_or(0);
    // A store code at or beyond kStoreSelectionSize is left out when --stores is given, since tmag
    // has no entry for it.
    if (date < from || date > to || (!stores_.empty() && (store >= plugin::kStoreSelectionSize || !tmag[store])))
      continue;
    int icon = row[0].icon;
    // Only icons 0 to 5 are counted; any other is listed with "?" and left out of the total.
    if (icon >= 0 && icon <= 5) ++counts[icon];
    if (json_) {
      out.push_back({{"store", store}, {"date", host::iso_date(date)}, {"no_ent", std::atoll(row[2].text.c_str())},
                     {"icon", icon}});
    } else if (!summary_) {
      // A store below 1000 is printed with three zero-padded digits (7 gives "007"); a higher code
      // is printed in full.
      std::cout << (store < 1000 ? host::FORMAT(store, "@n03") : std::to_string(store)) << "  " << host::iso_date(date) << "  " << icon << "  "
                << (icon >= 0 && icon <= 5 ? kLegends[icon] : "?") << "\n";
    }
  }
  host::release_file(host::ENTVTE);
  if (json_) {
    // With --json only the array is printed, without the counts, and the status is 0.
    std::cout << out.dump() << "\n";
    return 0;
  }
  int total = 0;
  for (int c : counts) total += c;
  std::cout << total << " sales days";
  for (int icon = 0; icon <= 5; ++icon)
    if (counts[icon]) std::cout << "\n  " << counts[icon] << " x " << icon << "  " << kLegends[icon];
  std::cout << "\n";
  return 0;
}

int Commands::control() {
  uint8_t tmag[plugin::kStoreSelectionSize] = {};
  int32_t from = 0, to = 0;
  // Both defaults are 0; control has no day options, so only --stores is read here.
  if (!read_range(0, 0, from, to, tmag)) return 2;
  std::string error;
  const Module* m = load_module(error);
  if (!m) return fail(error);
  if (!host::Database::get()) return fail(host::ERROR());
  host::HeadlessBackend& h = host::install_headless();
  print_messages(h);
  show_progress_on_terminal(h);
  // A run log as the windows open one, renamed by the outcome.
  std::string log = host::LOGBOTNAMEFILE(0);
  host::BOTLOG(host::cp("Contrôle des exportations des ventes"), log);
  uint8_t myerror = 0;
  // The file is taken from the launch folder and converted to host text for the procedure.
  std::string path = host::from_utf8_lossy(from_launch_folder(file_));
  m->controlexportvte(&myerror, tmag, stores_.empty() ? 0 : 1, path.c_str());
  // The log gets its error name only when myerror is exactly 1.
  std::string final_name = host::status_log_name(log, myerror == 1);
  host::rename_file(log, final_name);
  RunReport report{"control"};
  // The export file is listed only when it exists after the run.
  if (host::file_exists(path)) report.files.push_back(shown_path(path));
  report.log = shown_path(final_name);
  report.status = myerror ? 1 : 0;
  print_report(report, json_);
  return report.status;
}

int Commands::export_interchange() {
  // The interchange window keeps its settings in the GenerationDesFichier section, and its files
  // match VTEN*.txt; it needs no extra fields.
  return store_export("GENERATIONDESFICHIER", "GenerationDesFichier", "VTEN*.txt", "");
}

int Commands::export_dxr() {
  // Both become part of every file's name; a script line must not carry a line break.
  for (const auto& [option, value, width] : {std::tuple{"--id", &idf_, 8u}, std::tuple{"--company", &company_, 6u}}) {
    std::string given = std::string(option) + " '" + *value + "': ";
    // Separators, ".." and control characters are refused before the length check.
    if (!host::is_plain_name_part(*value))
      return fail(given + "a file name part must not hold / \\ .. or control characters", 2);
    auto text = host::from_utf8(*value);
    if (!text || text->empty() || text->size() > width)
      return fail(given + "from 1 to " + std::to_string(width) + " characters of Windows-1252", 2);
  }
  // The DXR files are found with "*.*", so any new file in the folder is counted as this run's.
  return store_export("EXPORTVTESPORT2000", "ExportvteSport2000", "*.*",
                      "set IDF " + idf_ + "\nset CODES " + company_ + "\n");
}

int Commands::store_export(const char* procedure, const char* section, const char* file_pattern,
                           const std::string& fields_script) {
  int32_t date = host::TODAY(), unused = 0;
  uint8_t tmag[plugin::kStoreSelectionSize] = {};
  // --date goes through read_range as the first day, so it is read and checked like --from. It
  // defaults to today.
  from_ = date_;
  if (!read_range(date, 0, date, unused, tmag)) return 2;
  std::vector<std::pair<std::string, std::string>> pairs;
  // The pairs of every --map are joined in order. Example: --map 7=12 --map 8=13 gives two pairs.
  for (const std::string& typed : maps_) {
    std::vector<std::pair<std::string, std::string>> more;
    std::string why;
    if (!read_mapping(typed, more, why)) return fail("--map: " + why, 2);
    pairs.insert(pairs.end(), more.begin(), more.end());
  }
  std::string error;
  const Module* m = load_module(error);
  if (!m) return fail(error);
  if (!host::Database::get()) return fail(host::ERROR());

  const char* ini = "./zabowin.ini";
  // A typed --dir is taken from the launch folder. Otherwise the folder comes from the window's
  // saved "dossier" setting in zabowin.ini, empty when none is saved.
  std::string folder = dir_.empty() ? host::GETINI(section, "dossier", "", ini)
                                    : host::from_utf8_lossy(from_launch_folder(dir_));
  // The script a person would follow in the window.
  std::string script = "set DATEV " + host::FORMAT(date, "@d6") + "\n";
  // ENJOUR is set only for a non-negative days_; otherwise the window's own count stays.
  if (days_ >= 0) script += "set ENJOUR " + std::to_string(days_) + "\n";
  script += fields_script;
  if (stores_.empty()) {
    script += "untick ESELMAG\n";
  } else {
    std::string stores_script;
    if (!store_window_script(tmag, stores_script)) return 2;
    script += "tick ESELMAG\n" + stores_script;
  }
  if (!dir_.empty()) script += "set DOSSIER " + host::to_utf8(folder) + "\n";
  if (!maps_.empty()) {
    // The editor shows the current pairs (or one empty row); each row gets a new pair,
    // rows left over are blanked (a row with a blank code is dropped at Ok), and typing
    // past the last row opens new ones.
    int rows = mapping_editor_rows(host::GETINI(section, "MappMag", "", ini));
    // BUTTON4 opens the mapping editor. The first OKBUTTON closes the editor, and the one after
    // the block confirms the window.
    script += "press BUTTON4\n";
    for (size_t i = 0; i < std::max(size_t(rows), pairs.size()); ++i) {
      std::string zabo = i < pairs.size() ? pairs[i].first : "", fourn = i < pairs.size() ? pairs[i].second : "";
      script += "type EDIT " + zabo + "\nkey EDIT Tab\ntype EDIT " + fourn + "\nkey EDIT Tab\n";
    }
    script += "press OKBUTTON\n";
  }
  script += "press OKBUTTON\nclose\n";

  // The files of the folder before the run: the new ones are this run's.
  std::string pattern = (clip_blanks(folder).empty() ? std::string() : clip_blanks(folder) + "\\") + file_pattern;
  std::set<std::string> before;
  // Only names are kept, so a file the run overwrites under an existing name is not listed as new.
  for (const host::FolderEntry& f : host::list_folder(pattern)) before.insert(f.name);

  host::HeadlessBackend& h = host::install_headless();
  show_progress_on_terminal(h);
  if (!h.add_script_text(script)) return fail("cannot prepare the window script", 2);
  auto window = window_procedure(*m, procedure);
  if (!window) return fail(std::string("the module has no ") + procedure);
  window();
  host::join_started_threads();

  // The report is named after the command that asked for this procedure.
  RunReport report{procedure == std::string("GENERATIONDESFICHIER") ? "export-interchange" : "export-dxr"};
  for (const host::ShownMessage& msg : h.messages()) report.messages.push_back(host::to_utf8(msg.text));
  for (const std::string& p : h.problems()) std::cerr << "zabowin: window script: " << p << "\n";
  std::string prefix = clip_blanks(folder).empty() ? std::string() : clip_blanks(folder) + "\\";
  // A file counts as written by this run when its name was not in the folder before.
  for (const host::FolderEntry& f : host::list_folder(pattern))
    if (!before.count(f.name)) report.files.push_back(shown_path(prefix + f.name));
  std::string log;
  int outcome = run_outcome(host::current_log(), log);
  report.log = shown_path(log);
  report.status = !h.problems().empty() || outcome < 0 ? 2 : outcome;
  print_report(report, json_);
  return report.status;
}

int Commands::import_sales() {
  struct stat st;
  std::string path = from_launch_folder(file_);
  // A missing file, or one that is not a regular file, is bad usage, found before the module is
  // loaded.
  if (::stat(path.c_str(), &st) != 0) return fail("import: cannot read " + path + ": " + std::strerror(errno), 2);
  if (!S_ISREG(st.st_mode)) return fail("import: " + path + " is not an ordinary file", 2);
  std::string error;
  const Module* m = load_module(error);
  if (!m) return fail(error);
  if (!host::Database::get()) return fail(host::ERROR());

  // A dry run writes nothing: the records' commits take the writes back, and the
  // window's settings stay as they are.
  if (dry_run_) {
    host::Database::set_dry_run(true);
    // This runs after the --save callback, so a dry run keeps no settings writes even with --save.
    host::keep_ini_writes(false);
  }
  std::string script = "set NFICHIER " + from_launch_folder(file_) + "\n";
  if (!rfs_.empty()) script += "type CODE_RFS " + rfs_ + "\n";
  auto option = [&](int given, const char* name) {
    // A positive value ticks the box and a negative one unticks it; at 0 nothing is typed and the
    // saved value stays.
    if (given > 0) script += std::string("tick ") + name + "\n";
    if (given < 0) script += std::string("untick ") + name + "\n";
  };
  option(keep_rfs_, "CONSERRFS");
  option(stock_, "GESTIONSTOCK");
  option(auto_update_, "MAJAUTO");
  option(zabo_barcodes_, "IGENCOD");
  script += "press OKBUTTON\nclose\n";

  // The log current before the window opens; an unchanged current log after it means the window
  // started no run.
  std::string previous_log = host::current_log();

  host::HeadlessBackend& h = host::install_headless();
  show_progress_on_terminal(h);
  if (!h.add_script_text(script)) return fail("cannot prepare the window script", 2);
  auto window = window_procedure(*m, "IMPORTATIONDESVENTES");
  if (!window) return fail("the module has no IMPORTATIONDESVENTES");
  window();
  host::join_started_threads();
  RunReport report{"import"};
  report.dry_run = dry_run_;
  for (const host::ShownMessage& msg : h.messages()) report.messages.push_back(host::to_utf8(msg.text));
  for (const std::string& p : h.problems()) std::cerr << "zabowin: window script: " << p << "\n";
  if (!h.problems().empty() || host::current_log() == previous_log) {
    // The window refused the run (no log): a file or a sub-family it does not take.
    report.status = h.problems().empty() ? 1 : 2;
    print_report(report, json_);
    return report.status;
  }
  std::string log;
  int outcome = run_outcome(host::current_log(), log);
  if (dry_run_)
    host::BOTLOG(host::cp("Essai sans enregistrement (--dry-run) : toutes les modifications ont été annulées"), log);
  report.log = shown_path(log);
  // A log with no final name gives 2; otherwise the status is the log's 0 or 1.
  report.status = outcome < 0 ? 2 : outcome;
  print_report(report, json_);
  return report.status;
}

}  // namespace app
