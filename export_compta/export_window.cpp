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
#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/dates.h"
#include "host/error_state.h"
#include "host/globals.h"
#include "host/ini.h"
#include "host/log_library.h"
#include "host/network_library.h"
#include "host/paths.h"
#include "host/picture.h"
#include "host/read_batch.h"
#include "host/records.h"
#include "host/threads.h"
#include "host/window.h"
#include "host/write_run.h"
#include "plugin/procedures.h"
#include "plugin/store_selection.h"

namespace plugin {
namespace {

using namespace host;

constexpr const char* kIniFile = "./zabowin.ini";
constexpr const char* kSection = "exportvteW";
constexpr const char* kListVersion = "11061600";
constexpr int32_t kOddRowColour = 0xFEE2C9;  // light blue

enum Controls {
  LIST = 1,
  LEGEND_ICON1, LEGEND_TEXT1, LEGEND_ICON2, LEGEND_TEXT2,
  LEGEND_ICON3, LEGEND_TEXT3, LEGEND_ICON4, LEGEND_TEXT4,
  EXPORT_GROUP, DATED_PROMPT, DATED_ENTRY, DATEF_PROMPT, DATEF_ENTRY,
  SELECTMAG_CHECK, DOSSIER_PROMPT, DOSSIER_ENTRY, LOOKUP_FOLDER, NEEXPO_CHECK,
  OKBUTTON, CLOSEBUTTON, SELCOUNT,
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
      {.id = LIST, .name = "LIST", .kind = ControlKind::kList, .text = "Browsing Records",
       .format = "49L(2)|M*J~Magasin~@n3@40L(2)|M*~Date de vente~@d06@"},
      {.id = LEGEND_ICON1, .kind = ControlKind::kImage, .icon = "renvoi.ico"},
      {.id = LEGEND_TEXT1, .kind = ControlKind::kPrompt, .text = cp("Journée de vente non exportée")},
      {.id = LEGEND_ICON2, .kind = ControlKind::kImage, .icon = "m_err.ico"},
      {.id = LEGEND_TEXT2, .kind = ControlKind::kPrompt,
       .text = cp("Journée de vente avec un erreur de stock ne pouvant pas être exportée")},
      {.id = LEGEND_ICON3, .kind = ControlKind::kImage, .icon = "M_ok.ico"},
      {.id = LEGEND_TEXT3, .kind = ControlKind::kPrompt, .text = cp("Journée de vente déjà exportée")},
      {.id = LEGEND_ICON4, .kind = ControlKind::kImage, .icon = "M_WAR.ICO"},
      {.id = LEGEND_TEXT4, .kind = ControlKind::kPrompt,
       .text = cp("Journée de vente modifiée depuis leur dernière exportation")},
      {.id = EXPORT_GROUP, .kind = ControlKind::kGroup, .text = " Exportation "},
      {.id = DATED_PROMPT, .kind = ControlKind::kPrompt, .text = "Date de vente du", .parent = EXPORT_GROUP},
      {.id = DATED_ENTRY, .name = "DATED", .kind = ControlKind::kEntry, .picture = "@d6", .value = s.DATED,
       .parent = EXPORT_GROUP},
      {.id = DATEF_PROMPT, .kind = ControlKind::kPrompt, .text = "au", .parent = EXPORT_GROUP},
      {.id = DATEF_ENTRY, .name = "DATEF", .kind = ControlKind::kEntry, .picture = "@d6b", .value = s.DATEF,
       .parent = EXPORT_GROUP},
      {.id = SELECTMAG_CHECK, .name = "SELECTMAG", .kind = ControlKind::kCheck, .text = "Selection des magasins",
       .value = s.SELECTMAG, .parent = EXPORT_GROUP},
      {.id = DOSSIER_PROMPT, .kind = ControlKind::kPrompt, .text = "Dossier d'exportation", .parent = EXPORT_GROUP},
      {.id = DOSSIER_ENTRY, .name = "DOSSIER", .kind = ControlKind::kEntry, .picture = "@s255", .value = s.DOSSIER,
       .parent = EXPORT_GROUP},
      {.id = LOOKUP_FOLDER, .name = "LOOKUPFOLDER", .kind = ControlKind::kButton, .icon = "open.gif",
       .parent = EXPORT_GROUP},
      {.id = NEEXPO_CHECK, .name = "NEEXPO", .kind = ControlKind::kCheck,
       .text = cp("Ne pas exporter les journées déjà traitées au moins une fois"), .value = s.NEEXPO,
       .parent = EXPORT_GROUP},
      {.id = OKBUTTON, .name = "OKBUTTON", .kind = ControlKind::kButton, .text = "&Ok", .icon = "Ok_petit.ico",
       .tip = cp("Cliquer ici pour valider l'opération")},
      {.id = CLOSEBUTTON, .name = "CLOSE", .kind = ControlKind::kButton, .text = "&Fermer", .icon = "Quitter.ico",
       .tip = cp("Cliquer ici pour fermer la fenêtre")},
      // How many stores the tick selects, beside it.
      {.id = SELCOUNT, .name = "SELCOUNT", .kind = ControlKind::kPrompt, .parent = EXPORT_GROUP,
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

}  // namespace

void EXPORTVTEW() {
  ExportWindowState s;
  std::vector<ListEntry> entries;
  RecordFile* const files[] = {&ARTICLE, &BANK, &DEBIT, &DETVTE, &EANART, &ENTVTE, &MAGASIN, &MEMBRE};

  const int32_t saved_request = GlobalRequest;
  GlobalRequest = 0;
  GlobalResponse = 0;

  // Step 1.1. MEMBRE is opened too: the export reads the members of the tickets, and the
  // checksum computed here must read them the same way.
  for (RecordFile* f : files) use_file(*f);
  CheckOpen(CONTROLEXPORT, 1);
  INITCRC32(GTABLE32);

  Window window(window_spec(s));

  // Step 2: the sales days, most recent first. Every day is listed at once; the export
  // state, which costs a checksum of the whole day, is computed only for the rows the
  // list shows, page by page as the user scrolls.
  auto BRW1_STATUS = [&]() -> int {
    ENTVTE.get(EV_K_NO_ENT);
    if (ERRORCODE() != 0) return 0;
    EX.NO_ENT = EV.NO_ENT;
    CONTROLEXPORT.get(EX_K_NO_ENT);
    if (ERRORCODE() != 0) return EV.ETAT == 2 ? 1 : 2;
    if (EV.ETAT != 2) return 5;
    s.CRCVALUE = 0;
    // A day that cannot be read completely has no state to show.
    if (!EXPORTADD(s.CRCVALUE, s.LONGUEUR, s.TEST, 1)) return 0;
    if (s.CRCVALUE == 0) return 0;
    return s.CRCVALUE == EX.CRC32 && s.LONGUEUR == EX.LONGUEUR ? 3 : 4;
  };
  // The rows shown: their states, and rows 1, 3, 5... of the page tinted.
  auto BRW1_LOADPAGE = [&] {
    Control& list = window.control(LIST);
    int first = std::max(1, list.first_visible);
    int count = window.visible_rows(LIST);
    int last = count > 0 ? std::min<int>(first + count - 1, int(entries.size())) : int(entries.size());
    ReadBatch batch;
    for (int row = first; row <= last; ++row) {
      ListEntry& e = entries[row - 1];
      if (e.icon < 0) {
        EV.NO_ENT = e.NO_ENT;
        e.icon = BRW1_STATUS();
      }
      int32_t background = (row - first) % 2 == 0 ? kOddRowColour : -1;
      ListRow& cells = list.rows[row - 1];
      cells[0].icon = e.icon;
      for (int c = 0; c < 2; ++c) cells[c].bg = cells[c].selected_bg = background;
    }
    window.display(LIST);
  };
  auto BRW1_FILLQUEUE = [&] {
    entries.clear();
    std::vector<ListRow> rows;
    ENTVTE.set(EV_K_DATE_MAG);
    if (ERRORCODE() != 0) StandardWarning(kWarnViewOpenError);
    for (ENTVTE.next(); ERRORCODE() == 0; ENTVTE.next()) {
      entries.push_back({EV.CODE_MAG, EV.DATE_ENT, EV.NO_ENT, ENTVTE.position(EV_K_DATE_MAG)});
      rows.push_back({ListCell{FORMAT(EV.CODE_MAG, "@n3")}, ListCell{FORMAT(EV.DATE_ENT, "@d06")},
                      ListCell{std::to_string(EV.NO_ENT)}});
    }
    if (ERRORCODE() != kRecordNotAvailable) StandardWarning(kWarnRecordFetchError, "ENTVTE");
    window.set_rows(LIST, std::move(rows));
    BRW1_LOADPAGE();
  };

  window.open();
  // Step 1.2: the options of the last use.
  INIRestoreWindow(kSection, kIniFile);
  s.DOSSIER = GETINI(kSection, "dossier", "", kIniFile);
  s.NEEXPO = static_cast<uint8_t>(std::atoi(GETINI(kSection, "neexpo", "0", kIniFile).c_str()));
  s.SELECTMAG = static_cast<uint8_t>(std::atoi(GETINI(kSection, "SelectMag", "0", kIniFile).c_str()));
  s.STMAG = GETINI(kSection, "Stmag", "0", kIniFile);
  s.BRW1_FORMAT = window.control(LIST).format;
  if (GETINI(kSection, "BRW1::SAVE", "0", kIniFile) == "1" && GETINI(kSection, "BRW1::VER", "", kIniFile) == kListVersion)
    window.set_format(LIST, GETINI(kSection, "BRW1::FORMAT", "", kIniFile));
  // Step 1.3.
  window.control(LIST).alert_keys = {KeyCode::kCtrlF5, KeyCode::kMouseRight, KeyCode::kMouseLeft2};
  // Step 1.4.
  s.DATED = s.DATEF = TODAY() - 1;
  window.control(LIST).icons = {"~renvoi.ico", "~m_err.ico", "~M_ok.ico", "~M_WAR.ICO", "~croixv.ico"};
  REMPLIRTABLEAU(s.STMAG.view(), s.TMAG);
  window.set_text(SELCOUNT, selected_stores_text(s.SELECTMAG, s.TMAG));
  window.display();
  // Step 1.5.
  BRW1_FILLQUEUE();

  auto restore_columns = [&] {
    window.set_format(LIST, s.BRW1_FORMAT);
    window.display(LIST);
  };

  while (window.accept()) {
    switch (window.event()) {
      case Event::kNewSelection:
        // Step 3: a newly selected day gives both dates.
        if (window.field() == LIST) {
          BRW1_LOADPAGE();  // the list may have scrolled to show the row
          int row = window.control(LIST).selected;
          if (row >= 1 && row <= int(entries.size()) && int32_t(entries[row - 1].NO_ENT) != s.OLDEV_NO_ENT) {
            s.DATED = s.DATEF = entries[row - 1].DATE_ENT;
            window.display();
            s.OLDEV_NO_ENT = int32_t(entries[row - 1].NO_ENT);
          }
        }
        break;
      case Event::kAlertKey:
        // Step 4: the designed column sizes again.
        if (window.field() == LIST && !entries.empty()) {
          if (window.keycode() == KeyCode::kCtrlF5) restore_columns();
          if (window.keycode() == KeyCode::kMouseRight && POPUP("Restaurer les tailles des colonnes") == 1)
            restore_columns();
        }
        break;
      case Event::kScroll:
        if (window.field() == LIST) BRW1_LOADPAGE();
        break;
      case Event::kGainFocus:
        // Step 8.
        BRW1_FILLQUEUE();
        break;
      case Event::kAccepted:
        switch (window.field()) {
          case SELECTMAG_CHECK:
            // Step 5.
            if (s.SELECTMAG == 1) L_SEL_MAG(s.TMAG);
            window.set_text(SELCOUNT, selected_stores_text(s.SELECTMAG, s.TMAG));
            break;
          case LOOKUP_FOLDER:
            // Step 6.
            if (auto folder = FOLDER_DIALOG("Dossier d'exportation", s.DOSSIER.clipped())) {
              s.DOSSIER = *folder;
              window.display(DOSSIER_ENTRY);
            }
            break;
          case OKBUTTON: {
            // Step 7: one export run.
            s.MYERROR = 0;
            s.NOMFILELOG = LOGBOTNAMEFILE(0);
            BOTLOG("Exportation des ventes", s.NOMFILELOG.clipped());
            // The run holds the records from the choice of its file name on: an export
            // of another workstation in the same second would pick the same name.
            WriteRun run;
            if (hold_records_for_export(run, s.MYERROR)) {
              std::string path = export_file_name(s.DOSSIER.clipped());
              // Runs started within the same second would share a file name: wait for
              // the clock to give a new one (a fixed clock gives up after two seconds).
              for (int waited = 0; file_exists(path) && waited < 20; ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                path = export_file_name(s.DOSSIER.clipped());
              }
              EXPORTVTE(s.DATED, s.DATEF, s.TMAG, s.SELECTMAG, s.NEEXPO, path, s.MYERROR, 0);
              if (!run.inner_run_failed() && !run.commit()) {
                BOTLOG(cp("Erreur d'enregistrement des journées exportées : ") + ERROR());
                s.MYERROR = 1;
              }
            }
            std::string log(s.NOMFILELOG.clipped());
            rename_file(log, status_log_name(log, s.MYERROR == 1));
            if (s.MYERROR == 1) START(REGARDER_ERREUR, "35000");
            BRW1_FILLQUEUE();
            break;
          }
          case CLOSEBUTTON: window.post(Event::kCloseWindow); break;
          default: break;
        }
        break;
      default: break;
    }
  }

  // Step 9.
  CONTROLEXPORT.close();
  for (RecordFile* f : files) release_file(*f);
  for (int i = 0; i < kStoreSelectionSize; ++i) s.STMAG.bytes[i] = s.TMAG[i] == 1 ? '1' : '0';
  PUTINI(kSection, "dossier", s.DOSSIER.clipped(), kIniFile);
  PUTINI(kSection, "neexpo", std::to_string(s.NEEXPO), kIniFile);
  PUTINI(kSection, "SelectMag", std::to_string(s.SELECTMAG), kIniFile);
  PUTINI(kSection, "Stmag", s.STMAG.view(), kIniFile);
  PUTINI(kSection, "BRW1::VER", kListVersion, kIniFile);
  PUTINI(kSection, "BRW1::FORMAT", window.control(LIST).format, kIniFile);
  PUTINI(kSection, "BRW1::SAVE", "1", kIniFile);
  INISaveWindow(kSection, kIniFile);
  window.close();

  GlobalRequest = saved_request;
  GlobalResponse = kRequestCancelled;
}

}  // namespace plugin
