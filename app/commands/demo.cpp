// zabowin demo: ./demo-office created (or reused) and every capability run on it, through
// the other commands as a person would type them; then its interchange files imported
// into a second head office, ./demo-office-2, whose daily totals must agree.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>

#include "app/command.h"
#include "app/command_support.h"
#include "app/demo_data.h"
#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/library/data_library.h"
#include "host/runtime/paths.h"
#include "host/store/record_json.h"
#include "host/store/record_store.h"
#include "host/store/records.h"

namespace app {
namespace {

// The first sales day of the head office (today when it has none).
int32_t first_sales_day() {
  host::use_file(host::ENTVTE);
  int32_t first = host::TODAY();
  host::ENTVTE.set(host::EV_K_MAG_DATE);
  for (host::ENTVTE.next(); host::ERRORCODE() == 0; host::ENTVTE.next()) first = std::min(first, host::EV.DATE_ENT);
  host::release_file(host::ENTVTE);
  return first;
}

// Every store mapped to its own code: "1=1,2=2,...".
std::string identity_mapping() {
  std::string mapping;
  host::use_file(host::MAGASIN);
  host::MAGASIN.set(host::MAG_K_CODE_MAG);
  for (host::MAGASIN.next(); host::ERRORCODE() == 0; host::MAGASIN.next())
    mapping +=
        (mapping.empty() ? "" : ",") + std::to_string(host::MAG.CODE_MAG) + "=" + std::to_string(host::MAG.CODE_MAG);
  host::release_file(host::MAGASIN);
  return mapping;
}

// The realised amount of each sales day of the last week, in hundredths, by (store, day).
using DayTotals = std::map<std::pair<int, int32_t>, int64_t>;

int64_t ticket_total() {
  int64_t total = 0;
  host::DVT.NO_DEBIT = host::DEB.NO_DEBIT;
  host::DETVTE.set_from(host::DVT_K_NO_DEB);
  for (host::DETVTE.next(); host::ERRORCODE() == 0 && host::DVT.NO_DEBIT == host::DEB.NO_DEBIT; host::DETVTE.next())
    total += host::DVT.PVT.hundredths();
  return total;
}

DayTotals last_week_totals() {
  DayTotals totals;
  for (host::RecordFile* f : {&host::ENTVTE, &host::DEBIT, &host::DETVTE}) host::use_file(*f);
  host::ENTVTE.set(host::EV_K_MAG_DATE);
  for (host::ENTVTE.next(); host::ERRORCODE() == 0; host::ENTVTE.next()) {
    if (host::EV.DATE_ENT < host::TODAY() - 7) continue;
    int64_t& total = totals[{host::EV.CODE_MAG, host::EV.DATE_ENT}];
    host::DEBIT.clear();
    host::DEB.NO_ENT = host::EV.NO_ENT;
    host::DEBIT.set_from(host::DEB_K_ENT_CAI_DEB);
    for (host::DEBIT.next(); host::ERRORCODE() == 0 && host::DEB.NO_ENT == host::EV.NO_ENT; host::DEBIT.next())
      total += ticket_total();
  }
  for (host::RecordFile* f : {&host::ENTVTE, &host::DEBIT, &host::DETVTE}) host::release_file(*f);
  return totals;
}

class DemoCommand : public Command {
 public:
  void add_options(CLI::App&, CLI::App&) override {}
  int run() override;

 private:
  bool prepare_sales();
  void print_records() const;
  int export_accounting();
  int export_stores();
  int import_into_second_office();
  bool prepare_second_office(const nlohmann::json& reference);
  int compare_totals(const DayTotals& totals) const;
  std::string folder(const std::string& name) const;

  std::string here_;
};

int DemoCommand::run() {
  // The demo makes two head offices of its own and imports from one into the other: on
  // SQLite in its own folders, never on a server ZABOWIN_DB may name, whose records are
  // a real head office's.
  ::unsetenv("ZABOWIN_DB");
  if (!enter_folder("demo-office", true)) return 1;
  here_ = host::to_utf8(host::current_folder());
  std::cout << "== Demo head office in " << here_ << "\n";
  if (!host::RecordStore::get()) return fail(host::to_utf8(host::ERROR()));
  if (!prepare_sales()) return 1;
  print_records();
  std::cout << "\n== Menu entries registered by the plug-in\n";
  if (int status = run_command_line({"plugins"}); status != 0) return status;
  if (export_accounting() != 0 || export_stores() != 0) return 1;
  std::cout << "\n== Export state of the sales days\n";
  if (int status = run_command_line({"status", "--summary"}); status != 0) return status;
  std::cout << "\nDatabase: " << here_ << "/zabowin.db (try: sqlite3 " << here_
            << "/zabowin.db 'select * from MAGASIN')\n";
  return import_into_second_office();
}

// The demo sales, made once.
bool DemoCommand::prepare_sales() {
  host::use_file(host::ENTVTE);
  int64_t days = host::ENTVTE.records();
  host::release_file(host::ENTVTE);
  if (days != 0) {
    std::cout << "Reusing the existing demo sales (" << days << " sales days)\n";
    return true;
  }
  DemoSummary s;
  std::string error;
  if (!make_demo_data(DemoOptions{}, s, error)) return fail(error), false;
  std::cout << "Created demo sales: " << s.stores << " stores, " << s.days << " sales days, " << s.tickets
            << " tickets, " << s.lines << " detail lines\n";
  return true;
}

void DemoCommand::print_records() const {
  std::cout << "\n== Records\n";
  for (host::RecordFile* f : host::RecordFile::all()) {
    host::use_file(*f);
    std::cout << "  " << f->name() << ": " << f->records() << " records\n";
    host::release_file(*f);
  }
}

// A folder of the demo office, made when missing.
std::string DemoCommand::folder(const std::string& name) const {
  std::string path = here_ + "/" + name;
  ::mkdir(path.c_str(), 0777);
  return path;
}

int DemoCommand::export_accounting() {
  std::cout << "\n== Accounting export of every sales day not exported yet (into " << here_ << "/exports)\n";
  int status = run_command_line({"export-accounting", "--from", host::iso_date(first_sales_day()), "--skip-exported",
                                 "--dir", folder("exports")});
  if (status == 2) return 1;
  if (status == 1) std::cout << "(the log names the days that could not be exported)\n";
  return 0;
}

int DemoCommand::export_stores() {
  std::cout << "\n== Interchange export of every store, the last 7 sales days (into " << here_
            << "/exports/interchange, each store under its own code)\n";
  const std::string date = host::iso_date(host::TODAY() - 1), mapping = identity_mapping();
  if (run_command_line({"export-interchange", "--date", date, "--days", "7", "--map", mapping, "--dir",
                        folder("exports/interchange")}) == 2)
    return 1;
  std::cout << "\n== DXR export of every store, the last 7 sales days (into " << here_
            << "/exports/dxr, identifier DEMO, company ZABO)\n";
  if (run_command_line({"export-dxr", "--id", "DEMO", "--company", "ZABO", "--date", date, "--days", "7", "--map",
                        mapping, "--dir", folder("exports/dxr")}) == 2)
    return 1;
  return 0;
}

int DemoCommand::import_into_second_office() {
  std::string second = here_ + "-2";
  std::cout << "\n== Import of the interchange files into a second head office, " << second << " (same articles)\n";
  // What the second office must know, and the first office's totals of the exported days.
  nlohmann::json reference;
  for (host::RecordFile* f : {&host::MAGASIN, &host::SOUS_FAMILLE, &host::MODELE, &host::CRITMOD, &host::EANART}) {
    host::use_file(*f);
    reference[f->name()] = host::dump_records(*f);
    host::release_file(*f);
  }
  std::string rfs =
      reference["SOUS_FAMILLE"].empty() ? "" : reference["SOUS_FAMILLE"][0]["CODE_RFS"].get<std::string>();
  DayTotals totals = last_week_totals();
  std::vector<std::string> files;
  for (const host::FolderEntry& f : host::list_folder(host::from_utf8_lossy(here_) + "/exports/interchange/VTEN*.txt"))
    files.push_back(here_ + "/exports/interchange/" + host::to_utf8(f.name));

  host::RecordStore::close();
  if (!enter_folder(second, true)) return 1;
  if (!prepare_second_office(reference)) return fail("cannot prepare " + second);
  for (const std::string& f : files) {
    std::cout << "-- " << f << "\n";
    if (run_command_line({"import", f, "--rfs", rfs, "--stock"}) == 2) return 1;
  }
  return compare_totals(totals);
}

// The second office's records, with the first office's stores and articles.
bool DemoCommand::prepare_second_office(const nlohmann::json& reference) {
  if (!host::RecordStore::get()) return false;
  host::use_file(host::MAGASIN);
  bool empty = host::MAGASIN.records() == 0;
  host::release_file(host::MAGASIN);
  return !empty || host::load_records(reference).ok;
}

// Every imported day's realised amount must be the first office's sales of that day.
int DemoCommand::compare_totals(const DayTotals& totals) const {
  int agree = 0, differ = 0;
  host::use_file(host::OBJECTIF);
  for (const auto& [day, total] : totals) {
    host::OBJ.DATE = day.second;
    host::OBJ.CODE_MAG = static_cast<uint16_t>(day.first);
    host::OBJECTIF.get(host::OBJ_K_DATE_MAG);
    bool same = host::ERRORCODE() == 0 && std::llround(double(host::OBJ.REALISE) * 100) == total;
    if (same)
      ++agree;
    else
      ++differ, std::cout << "   differs: store " << day.first << " " << host::iso_date(day.second) << "\n";
  }
  host::release_file(host::OBJECTIF);
  std::cout << "Objective totals of the imported days: " << agree << " agree with the first office, " << differ
            << " differ\n";
  return differ == 0 ? 0 : 1;
}

}  // namespace

std::unique_ptr<Command> make_demo_command() { return std::make_unique<DemoCommand>(); }

}  // namespace app
