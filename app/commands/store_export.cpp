// zabowin export-interchange and zabowin export-dxr: a store-export window run headless,
// as a person would: its fields set, the mapping typed into "Mappage des magasins" when
// --map is given, Ok pressed, the window closed. The files the run wrote are the new ones
// of the folder.
#include <algorithm>
#include <set>
#include <tuple>

#include "app/command.h"
#include "app/command_support.h"
#include "app/store_list.h"
#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/picture.h"
#include "host/base/text.h"
#include "host/base/typed_date.h"
#include "host/runtime/ini.h"
#include "host/runtime/paths.h"
#include "plugin/store_selection.h"

namespace app {
namespace {

std::string clip_blanks(std::string_view s) { return std::string(host::clip(s)); }

// What differs between the two store exports.
struct StoreExportKind {
  const char* command;       // "export-interchange"
  const char* procedure;     // its window procedure
  const char* section;       // the window's INI section
  const char* file_pattern;  // the files it writes
  const char* footer;        // the help's last lines
};

constexpr StoreExportKind kInterchange{
    "export-interchange", "GENERATIONDESFICHIER", "GenerationDesFichier", "VTEN*.txt",
    "Opens the interchange export window headless, sets its fields, types the mapping into \"Mappage des magasins\"\n"
    "when --map is given, presses Ok and closes it. Prints every file written and the run's log.\n"
    "Exit status: 0 the run had no error (log *O.INF), 1 it had errors (log *E.INF), 2 bad usage."};
constexpr StoreExportKind kDxr{
    "export-dxr", "EXPORTVTESPORT2000", "ExportvteSport2000", "*.*",
    "Opens the DXR export window headless, sets its fields, types the mapping into \"Mappage des magasins\" when\n"
    "--map is given, presses Ok and closes it. Prints every file written and the run's log.\n"
    "Exit status: 0 the run had no error (log *O.INF), 1 it had errors (log *E.INF), 2 bad usage."};

class StoreExportCommand : public Command {
 public:
  explicit StoreExportCommand(const StoreExportKind& kind) : kind_(kind) {}
  void add_options(CLI::App& c, CLI::App&) override;
  int run() override;

 protected:
  // The window's own fields of this export, as script lines; false (printed) when one
  // is bad.
  virtual bool fields_script(std::string& script) const {
    script.clear();
    return true;
  }

 private:
  bool read_mappings();
  bool window_script(int32_t date, const uint8_t* tmag, const std::string& folder, std::string& script) const;
  std::string mapping_script() const;
  std::string file_prefix(const std::string& folder) const;

  const StoreExportKind& kind_;
  std::string date_;
  int days_ = -1;
  DayRange range_;
  std::string dir_;
  std::vector<std::string> maps_;
  std::vector<std::pair<std::string, std::string>> pairs_;
  bool json_ = false;
  std::string fields_;
};

void StoreExportCommand::add_options(CLI::App& c, CLI::App&) {
  c.add_option("--date", date_, std::string("Most recent sales day (") + host::kTypedDateForms + "; default: today)");
  c.add_option("--days", days_, "Sales days per store, from that day backwards (default: the window's)")
      ->check(CLI::Range(0, 9999));
  c.add_option("--stores", range_.stores, "Only these stores: 1,5,12 or ranges 3-7 (default: every store)");
  c.add_option("--dir", dir_, "Folder of the files (default: the folder kept by the window)");
  c.add_option("--map", maps_, "Store mapping ZABO=FOURN (repeat, or 7=12,8=13); replaces the window's mapping");
  c.add_flag("--json", json_, "Print one JSON object: outcome, log, files written, errors");
  c.footer(kind_.footer);
}

bool StoreExportCommand::read_mappings() {
  for (const std::string& typed : maps_) {
    std::vector<std::pair<std::string, std::string>> more;
    std::string why;
    if (!read_mapping(typed, more, why)) return fail("--map: " + why, 2), false;
    pairs_.insert(pairs_.end(), more.begin(), more.end());
  }
  return true;
}

int StoreExportCommand::run() {
  if (!fields_script(fields_)) return 2;
  int32_t date = host::TODAY(), unused = 0;
  uint8_t tmag[plugin::kStoreSelectionSize] = {};
  range_.from = date_;
  if (!range_.read(date, 0, date, unused, tmag)) return 2;
  if (!read_mappings()) return 2;
  // The log's first line as the export windows write it.
  const Module* m = open_for_run(kind_.command, "Exportation des ventes", json_);
  if (!m) return 1;
  std::string folder = dir_.empty() ? host::GETINI(kind_.section, "dossier", "", host::kIniFile)
                                    : host::from_utf8_lossy(from_launch_folder(dir_));
  std::string script;
  if (!window_script(date, tmag, folder, script)) return 2;
  // The files of the folder before the run: the new ones are this run's.
  std::string pattern = file_prefix(folder) + kind_.file_pattern;
  std::set<std::string> before;
  for (const host::FolderEntry& f : host::list_folder(pattern)) before.insert(f.name);

  WindowRun run = run_window(*m, kind_.procedure, script);
  if (!run) return run.status;
  RunReport report{kind_.command};
  report_messages(run, report);
  for (const host::FolderEntry& f : host::list_folder(pattern))
    if (!before.count(f.name)) report.files.push_back(shown_path(file_prefix(folder) + f.name));
  report_outcome(run, report);
  print_report(report, json_);
  return report.status;
}

std::string StoreExportCommand::file_prefix(const std::string& folder) const {
  return clip_blanks(folder).empty() ? std::string() : clip_blanks(folder) + "\\";
}

// The script a person would follow in the window.
bool StoreExportCommand::window_script(int32_t date, const uint8_t* tmag, const std::string& folder,
                                       std::string& script) const {
  script = "set DATEV " + host::FORMAT(date, "@d6") + "\n";
  if (days_ >= 0) script += "set ENJOUR " + std::to_string(days_) + "\n";
  script += fields_;
  if (range_.stores.empty()) {
    script += "untick ESELMAG\n";
  } else {
    std::string stores_script;
    if (!store_window_script(tmag, stores_script)) return false;
    script += "tick ESELMAG\n" + stores_script;
  }
  if (!dir_.empty()) script += "set DOSSIER " + host::to_utf8(folder) + "\n";
  if (!maps_.empty()) script += mapping_script();
  script += "press OKBUTTON\nclose\n";
  return true;
}

// The editor shows the current pairs (or one empty row); each row gets a new pair, rows
// left over are blanked (a row with a blank code is dropped at Ok), and typing past the
// last row opens new ones.
std::string StoreExportCommand::mapping_script() const {
  int rows = mapping_editor_rows(host::GETINI(kind_.section, "MappMag", "", host::kIniFile));
  std::string script = "press BUTTON4\n";
  for (size_t i = 0; i < std::max(size_t(rows), pairs_.size()); ++i) {
    std::string zabo = i < pairs_.size() ? pairs_[i].first : "", fourn = i < pairs_.size() ? pairs_[i].second : "";
    script += "type EDIT " + zabo + "\nkey EDIT Tab\ntype EDIT " + fourn + "\nkey EDIT Tab\n";
  }
  return script + "press OKBUTTON\n";
}

// The DXR export: the file identifier and the company code become part of every file's
// name, and a script line must not carry a line break.
class ExportDxrCommand : public StoreExportCommand {
 public:
  ExportDxrCommand() : StoreExportCommand(kDxr) {}
  void add_options(CLI::App& c, CLI::App& program) override {
    c.add_option("--id", idf_, "File identifier (up to 8 characters)")->required();
    c.add_option("--company", company_, "Company code (up to 6 characters)")->required();
    StoreExportCommand::add_options(c, program);
  }

 private:
  bool fields_script(std::string& script) const override {
    for (const auto& [option, value, width] : {std::tuple{"--id", &idf_, 8u}, std::tuple{"--company", &company_, 6u}}) {
      std::string given = std::string(option) + " '" + *value + "': ";
      if (!host::is_plain_name_part(*value))
        return fail(given + "a file name part must not hold / \\ .. or control characters", 2), false;
      auto text = host::from_utf8(*value);
      if (!text || text->empty() || text->size() > width)
        return fail(given + "from 1 to " + std::to_string(width) + " characters of Windows-1252", 2), false;
    }
    script = "set IDF " + idf_ + "\nset CODES " + company_ + "\n";
    return true;
  }

  std::string idf_, company_;
};

}  // namespace

std::unique_ptr<Command> make_export_interchange_command() {
  return std::make_unique<StoreExportCommand>(kInterchange);
}
std::unique_ptr<Command> make_export_dxr_command() { return std::make_unique<ExportDxrCommand>(); }

}  // namespace app
