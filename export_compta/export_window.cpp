// The accounting export window: the sales days with their export state, the options of
// a run, and the runs themselves.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "export_compta/checksum.h"
#include "export_compta/export_process.h"
#include "export_compta/export_writer.h"
#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/base/globals.h"
#include "host/base/picture.h"
#include "host/base/typed_date.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/library/network_library.h"
#include "host/runtime/ini.h"
#include "host/runtime/paths.h"
#include "host/runtime/threads.h"
#include "host/store/read_batch.h"
#include "host/store/records.h"
#include "host/store/write_run.h"
#include "host/window/window.h"
#include "plugin/procedures.h"
#include "plugin/run_steps.h"
#include "plugin/store_count.h"
#include "plugin/store_selection.h"
#include "plugin/window_buttons.h"

namespace plugin {
namespace {

using namespace host;

constexpr const char* kSection = "exportvteW";
constexpr const char* kListVersion = "11061600";
constexpr int32_t kOddRowColour = 0xFEE2C9;  // light blue

enum Controls {
  LIST = 1,
  LEGEND_ICON1,
  LEGEND_TEXT1,
  LEGEND_ICON2,
  LEGEND_TEXT2,
  LEGEND_ICON3,
  LEGEND_TEXT3,
  LEGEND_ICON4,
  LEGEND_TEXT4,
  EXPORT_GROUP,
  DATED_PROMPT,
  DATED_ENTRY,
  DATEF_PROMPT,
  DATEF_ENTRY,
  SELECTMAG_CHECK,
  DOSSIER_PROMPT,
  DOSSIER_ENTRY,
  LOOKUP_FOLDER,
  NEEXPO_CHECK,
  OKBUTTON,
  CLOSEBUTTON,
  SELCOUNT,
};

// One row of the list, beside what it shows.
struct ListEntry {
  uint16_t CODE_MAG;
  int32_t DATE_ENT;
  uint32_t NO_ENT;
  Position position;
  int icon = -1;  // the export state; -1 until the row is shown
};

// The window's variables.
struct ExportWindowState {
  int32_t DATED = 0, DATEF = 0;
  uint8_t SELECTMAG = 0;
  uint8_t TMAG[kStoreSelectionSize] = {};
  Text<1000> STMAG;
  Text<255> DOSSIER;
  uint8_t NEEXPO = 0;
  uint8_t MYERROR = 0;
  Text<255> NOMFILELOG;
  uint32_t CRCVALUE = 0, LONGUEUR = 0;
  uint8_t TEST = 0;
  int32_t OLDEV_NO_ENT = 0;
  std::string BRW1_FORMAT;
};

WindowSpec window_spec(ExportWindowState& s) {
  WindowSpec spec;
  spec.name = kSection;
  spec.title = "- Exportation des ventes -";
  spec.icon = "main1.ico";
  spec.width = 420;
  spec.height = 420;
  spec.controls = {
      {.id = LIST,
       .name = "LIST",
       .kind = ControlKind::kList,
       .text = "Browsing Records",
       .format = "49L(2)|M*J~Magasin~@n3@40L(2)|M*~Date de vente~@d06@"},
      {.id = LEGEND_ICON1, .kind = ControlKind::kImage, .icon = "renvoi.ico"},
      {.id = LEGEND_TEXT1, .kind = ControlKind::kPrompt, .text = cp("Journée de vente non exportée")},
      {.id = LEGEND_ICON2, .kind = ControlKind::kImage, .icon = "m_err.ico"},
      {.id = LEGEND_TEXT2,
       .kind = ControlKind::kPrompt,
       .text = cp("Journée de vente avec un erreur de stock ne pouvant pas être exportée")},
      {.id = LEGEND_ICON3, .kind = ControlKind::kImage, .icon = "M_ok.ico"},
      {.id = LEGEND_TEXT3, .kind = ControlKind::kPrompt, .text = cp("Journée de vente déjà exportée")},
      {.id = LEGEND_ICON4, .kind = ControlKind::kImage, .icon = "M_WAR.ICO"},
      {.id = LEGEND_TEXT4,
       .kind = ControlKind::kPrompt,
       .text = cp("Journée de vente modifiée depuis leur dernière exportation")},
      {.id = EXPORT_GROUP, .kind = ControlKind::kGroup, .text = " Exportation "},
      {.id = DATED_PROMPT, .kind = ControlKind::kPrompt, .text = "Date de vente du", .parent = EXPORT_GROUP},
      {.id = DATED_ENTRY,
       .name = "DATED",
       .kind = ControlKind::kEntry,
       .picture = "@d6",
       .value = s.DATED,
       .parent = EXPORT_GROUP},
      {.id = DATEF_PROMPT, .kind = ControlKind::kPrompt, .text = "au", .parent = EXPORT_GROUP},
      {.id = DATEF_ENTRY,
       .name = "DATEF",
       .kind = ControlKind::kEntry,
       .picture = "@d6b",
       .value = s.DATEF,
       .parent = EXPORT_GROUP},
      {.id = SELECTMAG_CHECK,
       .name = "SELECTMAG",
       .kind = ControlKind::kCheck,
       .text = "Selection des magasins",
       .value = s.SELECTMAG,
       .parent = EXPORT_GROUP},
      {.id = DOSSIER_PROMPT, .kind = ControlKind::kPrompt, .text = "Dossier d'exportation", .parent = EXPORT_GROUP},
      {.id = DOSSIER_ENTRY,
       .name = "DOSSIER",
       .kind = ControlKind::kEntry,
       .picture = "@s255",
       .value = s.DOSSIER,
       .parent = EXPORT_GROUP},
      {.id = LOOKUP_FOLDER,
       .name = "LOOKUPFOLDER",
       .kind = ControlKind::kButton,
       .icon = "open.gif",
       .parent = EXPORT_GROUP},
      {.id = NEEXPO_CHECK,
       .name = "NEEXPO",
       .kind = ControlKind::kCheck,
       .text = cp("Ne pas exporter les journées déjà traitées au moins une fois"),
       .value = s.NEEXPO,
       .parent = EXPORT_GROUP},
      ok_button(OKBUTTON),
      close_button(CLOSEBUTTON, "CLOSE"),
      // How many stores the tick selects, beside it.
      {.id = SELCOUNT,
       .name = "SELCOUNT",
       .kind = ControlKind::kPrompt,
       .parent = EXPORT_GROUP,
       .beside = SELECTMAG_CHECK},
  };
  return spec;
}

// The export file of a run: "VTE" + yyyymmdd + hhmmss + ".CSV", in the folder when one
// is given.
std::string export_file_name(std::string_view folder) {
  std::string name = "VTE" + FORMAT(TODAY(), "@d012") + FORMAT(CLOCK(), "@t05") + ".CSV";
  return folder.empty() ? name : std::string(folder) + "\\" + name;
}

// EXPORTVTEW's window: its methods are the steps (opening, the list of sales days, a new
// selection, the column sizes, the store selection, the folder, one export run, closing).
class ExportWindow {
 public:
  ExportWindow() : window_(window_spec(s_)) {}
  void run();

 private:
  void open();
  void read_options();
  void BRW1_FILLQUEUE();
  void load_page();
  int day_state();
  int unreadable(const char* file);
  void handle_event();
  void new_selection();
  void alert_key();
  void accepted();
  void restore_columns();
  void export_run();
  void close();

  ExportWindowState s_;
  std::vector<ListEntry> entries_;
  // A read of the list's records failed since the list was last filled; and the window
  // has said so since the last filling without one (a failure that lasts is said once,
  // not again each time the window gets the focus back after the message).
  bool read_failed_ = false;
  bool failure_shown_ = false;
  FilesInUse files_;
  Window window_;
};

void ExportWindow::run() {
  const int32_t saved_request = GlobalRequest;
  GlobalRequest = 0;
  GlobalResponse = 0;
  open();
  while (window_.accept()) handle_event();
  close();
  GlobalRequest = saved_request;
  GlobalResponse = kRequestCancelled;
}

// Step 1.
void ExportWindow::open() {
  // Step 1.1. MEMBRE is opened too: the export reads the members of the tickets, and the
  // checksum computed here must read them the same way.
  files_.use({&ARTICLE, &BANK, &DEBIT, &DETVTE, &EANART, &ENTVTE, &MAGASIN, &MEMBRE});
  CheckOpen(CONTROLEXPORT, 1);
  window_.open();
  read_options();
  // Step 1.3.
  window_.control(LIST).alert_keys = {KeyCode::kCtrlF5, KeyCode::kMouseRight, KeyCode::kMouseLeft2};
  // Step 1.4.
  s_.DATED = s_.DATEF = TODAY() - 1;
  window_.control(LIST).icons = {"~renvoi.ico", "~m_err.ico", "~M_ok.ico", "~M_WAR.ICO", "~croixv.ico"};
  REMPLIRTABLEAU(s_.STMAG.view(), s_.TMAG);
  window_.set_text(SELCOUNT, selected_stores_text(s_.SELECTMAG, s_.TMAG));
  window_.display();
  // Step 1.5.
  BRW1_FILLQUEUE();
}

// Step 1.2: the options of the last use.
void ExportWindow::read_options() {
  INIRestoreWindow(kSection, kIniFile);
  s_.DOSSIER = GETINI(kSection, "dossier", "", kIniFile);
  s_.NEEXPO = static_cast<uint8_t>(std::atoi(GETINI(kSection, "neexpo", "0", kIniFile).c_str()));
  s_.SELECTMAG = static_cast<uint8_t>(std::atoi(GETINI(kSection, "SelectMag", "0", kIniFile).c_str()));
  s_.STMAG = GETINI(kSection, "Stmag", "0", kIniFile);
  s_.BRW1_FORMAT = window_.control(LIST).format;
  if (GETINI(kSection, "BRW1::SAVE", "0", kIniFile) == "1" &&
      GETINI(kSection, "BRW1::VER", "", kIniFile) == kListVersion)
    window_.set_format(LIST, GETINI(kSection, "BRW1::FORMAT", "", kIniFile));
}

// Step 2: the sales days, most recent first. Every day is listed at once; the export
// state, which costs a checksum of the whole day, is computed only for the rows the list
// shows, page by page as the user scrolls. A read that fails is said in a warning: the
// list then holds only part of the days, or rows without their state.
void ExportWindow::BRW1_FILLQUEUE() {
  entries_.clear();
  if (!read_failed_) failure_shown_ = false;
  read_failed_ = false;
  std::vector<ListRow> rows;
  ENTVTE.set(EV_K_DATE_MAG);
  if (ERRORCODE() != 0) {
    read_failed_ = true;
    if (!failure_shown_) StandardWarning(kWarnViewOpenError, ENTVTE.name());
    failure_shown_ = true;
  } else {
    for (ENTVTE.next(); ERRORCODE() == 0; ENTVTE.next()) {
      entries_.push_back({EV.CODE_MAG, EV.DATE_ENT, EV.NO_ENT, ENTVTE.position(EV_K_DATE_MAG)});
      rows.push_back({ListCell{FORMAT(EV.CODE_MAG, "@n3")}, ListCell{FORMAT(EV.DATE_ENT, "@d06")},
                      ListCell{std::to_string(EV.NO_ENT)}});
    }
    if (ERRORCODE() != kRecordNotAvailable) unreadable(ENTVTE.name());
  }
  window_.set_rows(LIST, std::move(rows));
  load_page();
}

// The rows shown: their states, and rows 1, 3, 5... of the page tinted.
void ExportWindow::load_page() {
  Control& list = window_.control(LIST);
  int first = std::max(1, list.first_visible);
  int count = window_.visible_rows(LIST);
  int last = count > 0 ? std::min<int>(first + count - 1, int(entries_.size())) : int(entries_.size());
  ReadBatch batch;
  for (int row = first; row <= last; ++row) {
    ListEntry& e = entries_[row - 1];
    if (e.icon < 0) {
      EV.NO_ENT = e.NO_ENT;
      e.icon = day_state();
    }
    int32_t background = (row - first) % 2 == 0 ? kOddRowColour : -1;
    ListRow& cells = list.rows[row - 1];
    cells[0].icon = e.icon;
    for (int c = 0; c < 2; ++c) cells[c].bg = cells[c].selected_bg = background;
  }
  window_.display(LIST);
}

// The export state of the day EV.NO_ENT: the icon of its row. Only "not found" is an
// answer: a day whose records cannot be read has no state to show (a failed read of
// CONTROLEXPORT is not "never exported").
int ExportWindow::day_state() {
  ENTVTE.get(EV_K_NO_ENT);
  if (ERRORCODE() == kRecordNotFound) return 0;  // deleted since the list was filled
  if (ERRORCODE() != 0) return unreadable(ENTVTE.name());
  EX.NO_ENT = EV.NO_ENT;
  CONTROLEXPORT.get(EX_K_NO_ENT);
  if (ERRORCODE() == kRecordNotFound) return EV.ETAT == 2 ? 1 : 2;
  if (ERRORCODE() != 0) return unreadable(CONTROLEXPORT.name());
  if (EV.ETAT != 2) return 5;
  s_.CRCVALUE = 0;
  if (DayResult day = EXPORTADD(s_.CRCVALUE, s_.LONGUEUR, s_.TEST, 1); !day) return unreadable(day.file);
  if (s_.CRCVALUE == 0) return 0;
  return s_.CRCVALUE == EX.CRC32 && s_.LONGUEUR == EX.LONGUEUR ? 3 : 4;
}

// A read of `file` failed (the error state holds why): the row gets no state, and the
// host's warning says which file and why, unless a failure is already shown.
int ExportWindow::unreadable(const char* file) {
  read_failed_ = true;
  if (!failure_shown_) StandardWarning(kWarnRecordFetchError, file);
  failure_shown_ = true;
  return 0;
}

void ExportWindow::handle_event() {
  switch (window_.event()) {
    case Event::kNewSelection:
      new_selection();
      break;
    case Event::kAlertKey:
      alert_key();
      break;
    case Event::kScroll:
      if (window_.field() == LIST) load_page();
      break;
    case Event::kGainFocus:
      // Step 8.
      BRW1_FILLQUEUE();
      break;
    case Event::kAccepted:
      accepted();
      break;
    default:
      break;
  }
}

// Step 3: a newly selected day gives both dates.
void ExportWindow::new_selection() {
  if (window_.field() != LIST) return;
  load_page();  // the list may have scrolled to show the row
  int row = window_.control(LIST).selected;
  if (row >= 1 && row <= int(entries_.size()) && int32_t(entries_[row - 1].NO_ENT) != s_.OLDEV_NO_ENT) {
    s_.DATED = s_.DATEF = entries_[row - 1].DATE_ENT;
    window_.display();
    s_.OLDEV_NO_ENT = int32_t(entries_[row - 1].NO_ENT);
  }
}

// Step 4: the designed column sizes again.
void ExportWindow::alert_key() {
  if (window_.field() != LIST || entries_.empty()) return;
  if (window_.keycode() == KeyCode::kCtrlF5) restore_columns();
  if (window_.keycode() == KeyCode::kMouseRight && POPUP("Restaurer les tailles des colonnes") == 1) restore_columns();
}

void ExportWindow::restore_columns() {
  window_.set_format(LIST, s_.BRW1_FORMAT);
  window_.display(LIST);
}

void ExportWindow::accepted() {
  switch (window_.field()) {
    case SELECTMAG_CHECK:
      // Step 5.
      if (s_.SELECTMAG == 1) L_SEL_MAG(s_.TMAG);
      window_.set_text(SELCOUNT, selected_stores_text(s_.SELECTMAG, s_.TMAG));
      break;
    case LOOKUP_FOLDER:
      // Step 6.
      if (auto folder = folder_dialog("Dossier d'exportation", s_.DOSSIER.clipped())) {
        s_.DOSSIER = *folder;
        window_.display(DOSSIER_ENTRY);
      }
      break;
    case OKBUTTON:
      export_run();
      break;
    case CLOSEBUTTON:
      window_.post(Event::kCloseWindow);
      break;
    default:
      break;
  }
}

// Step 7: one export run.
void ExportWindow::export_run() {
  // A range that holds no day is refused before the run: no log, no file, the dates stay
  // for the person to correct.
  if (range_reversed(s_.DATED, s_.DATEF))
    return void(MESSAGE(range_reversed_message(s_.DATED, s_.DATEF), "Exportation des ventes", "EXCLAMATION"));
  s_.MYERROR = 0;
  s_.NOMFILELOG = LOGBOTNAMEFILE(0);
  BOTLOG("Exportation des ventes", s_.NOMFILELOG.clipped());
  if (!run_log_started(s_.NOMFILELOG.clipped())) return;
  std::string path = export_file_name(s_.DOSSIER.clipped());
  // Runs started within the same second would share a file name: wait for the clock to
  // give a new one (a fixed clock gives up after two seconds). Two workstations that
  // still pick one name take turns on it: the second continues the first's file.
  for (int waited = 0; file_exists(path) && waited < 20; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    path = export_file_name(s_.DOSSIER.clipped());
  }
  EXPORTVTE(s_.DATED, s_.DATEF, s_.TMAG, s_.SELECTMAG, s_.NEEXPO, path, s_.MYERROR, 0);
  std::string log(s_.NOMFILELOG.clipped());
  // A log that lacks lines makes a run with errors: what it did cannot all be read back.
  if (!log_health(log)) s_.MYERROR = 1;
  rename_file(log, status_log_name(log, s_.MYERROR == 1));
  if (s_.MYERROR == 1) START(REGARDER_ERREUR, "35000");
  BRW1_FILLQUEUE();
}

// Step 9.
void ExportWindow::close() {
  CONTROLEXPORT.close();
  files_.release();
  for (int i = 0; i < kStoreSelectionSize; ++i) s_.STMAG.bytes[i] = s_.TMAG[i] == 1 ? '1' : '0';
  PUTINI(kSection, "dossier", s_.DOSSIER.clipped(), kIniFile);
  PUTINI(kSection, "neexpo", std::to_string(s_.NEEXPO), kIniFile);
  PUTINI(kSection, "SelectMag", std::to_string(s_.SELECTMAG), kIniFile);
  PUTINI(kSection, "Stmag", s_.STMAG.view(), kIniFile);
  PUTINI(kSection, "BRW1::VER", kListVersion, kIniFile);
  PUTINI(kSection, "BRW1::FORMAT", window_.control(LIST).format, kIniFile);
  PUTINI(kSection, "BRW1::SAVE", "1", kIniFile);
  INISaveWindow(kSection, kIniFile);
  window_.close();
}

}  // namespace

void EXPORTVTEW() { ExportWindow().run(); }

}  // namespace plugin
