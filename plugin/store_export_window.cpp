// The window both store exports share (GENERATIONDESFICHIER, EXPORTVTESPORT2000), its
// INI options and the walk over the selected stores.
#include "plugin/store_export_window.h"

#include <algorithm>
#include <cstdlib>

#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/runtime/ini.h"
#include "host/store/read_batch.h"
#include "host/store/records.h"
#include "interchange/store_mapping.h"
#include "plugin/procedures.h"
#include "plugin/run_steps.h"
#include "plugin/store_count.h"
#include "plugin/window_buttons.h"

namespace plugin {

using namespace host;

// Missing keys give an empty folder, 10 days and no selection. std::atoi turns a non-numeric value
// into 0, so an unreadable ESelMag means every store. With ESelMag 0 the saved SMag is read, but
// TMAG is simply all ones.
void read_store_export_options(std::string_view section, StoreExportOptions& o) {
  o.DOSSIER = GETINI(section, "dossier", "", kIniFile);
  o.ENJOUR = std::atoi(GETINI(section, "ENJour", "10", kIniFile).c_str());
  o.ESELMAG = static_cast<uint8_t>(std::atoi(GETINI(section, "ESelMag", "0", kIniFile).c_str()));
  o.SMAG = GETINI(section, "SMag", "", kIniFile);
  o.MAPPMAG = GETINI(section, "MappMag", "", kIniFile);
  if (o.ESELMAG == 0)
    std::fill(o.TMAG, o.TMAG + kStoreSelectionSize, 1);
  else
    REMPLIRTABLEAU(o.SMAG, o.TMAG);
}

// SMAG is rebuilt from TMAG first, so the INI keeps the selection as the array holds it; the
// folder is written clipped.
void write_store_export_options(std::string_view section, StoreExportOptions& o) {
  ARRAYTOSTRING(o.SMAG, o.TMAG);
  PUTINI(section, "dossier", o.DOSSIER.clipped(), kIniFile);
  PUTINI(section, "ENJour", std::to_string(o.ENJOUR), kIniFile);
  PUTINI(section, "ESelMag", std::to_string(o.ESELMAG), kIniFile);
  PUTINI(section, "SMag", o.SMAG, kIniFile);
  PUTINI(section, "MappMag", o.MAPPMAG, kIniFile);
}

void for_selected_stores(StoreExportOptions& o, const std::function<void(uint16_t CODE_MAG)>& export_store) {
  if (o.ESELMAG == 0) std::fill(o.TMAG, o.TMAG + kStoreSelectionSize, 1);
  MAGASIN.set(MAG_K_CODE_MAG);
  // The walk ends at the first nonzero ERRORCODE, whether that is the end of MAGASIN or a read
  // error.
  for (MAGASIN.next(); ERRORCODE() == 0; MAGASIN.next()) {
    bool selected = MAG.CODE_MAG < kStoreSelectionSize ? o.TMAG[MAG.CODE_MAG] != 0 : o.ESELMAG == 0;
    if (!selected) continue;
    // The export reads MAGASIN too: the walk goes on from this store afterwards.
    Position at = MAGASIN.position(MAG_K_CODE_MAG);
    export_store(MAG.CODE_MAG);
    MAGASIN.reset(MAG_K_CODE_MAG, at);
    MAGASIN.next();
  }
}

// The date is bound to DATEV, which open() sets to today each time, so the date is not kept in the
// INI.
Control StoreExportWindow::sales_date_entry(int id) {
  return {.id = id,
          .name = "DATEV",
          .kind = ControlKind::kEntry,
          .picture = "@d6b",
          .tip = "Date de vente",
          .value = DATEV,
          .parent = controls_.GROUP};
}

// The entries are bound to the fields of o, so what the user types lands in the options that
// close() saves.
std::vector<Control> StoreExportWindow::shared_controls() {
  const StoreExportControls& c = controls_;
  return {
      {.id = c.ESELMAG,
       .name = "ESELMAG",
       .kind = ControlKind::kCheck,
       .text = cp("Sélection des magasins"),
       .value = o.ESELMAG,
       .parent = c.GROUP},
      {.id = c.FOLDER_PROMPT, .kind = ControlKind::kPrompt, .text = "Dossier d'exportation", .parent = c.GROUP},
      {.id = c.DOSSIER,
       .name = "DOSSIER",
       .kind = ControlKind::kEntry,
       .picture = "@s255",
       .value = o.DOSSIER,
       .parent = c.GROUP},
      {.id = c.BUTTON5, .name = "BUTTON5", .kind = ControlKind::kButton, .icon = "open.gif", .parent = c.GROUP},
      {.id = c.BUTTON4, .name = "BUTTON4", .kind = ControlKind::kButton, .text = "Mappage des magasins"},
      ok_button(c.OKBUTTON),
      close_button(c.CANCELBUTTON),
      // How many stores the tick selects, beside it.
      {.id = c.SELCOUNT, .name = "SELCOUNT", .kind = ControlKind::kPrompt, .parent = c.GROUP, .beside = c.ESELMAG},
  };
}

StoreExportWindow::StoreExportWindow(std::string_view section, const StoreExportControls& controls)
    : section_(section), controls_(controls) {}

// Each run builds a fresh window from window_spec(); only accepted events are handled here, and
// all others are ignored.
void StoreExportWindow::run() {
  window_ = std::make_unique<Window>(window_spec());
  open();
  while (window_->accept())
    if (window_->event() == Event::kAccepted) accepted();
  close();
}

// Opening 1 to 4.
void StoreExportWindow::open() {
  // The derived files and MAGASIN are opened before the window. The options are read after it
  // opens, and the final display() shows the loaded values in the bound controls.
  open_files();
  use_file(MAGASIN);
  window_->open();
  INIRestoreWindow(section_, kIniFile);
  read_store_export_options(section_, o);
  DATEV = TODAY();
  window_->set_text(controls_.SELCOUNT, selected_stores_text(o.ESELMAG, o.TMAG));
  window_->display();
}

void StoreExportWindow::accepted() {
  const int field = window_->field();
  if (field == controls_.ESELMAG) {
    // Ticking opens the store selection on TMAG. Unticking leaves TMAG as it was, and the count
    // text then says every store.
    if (o.ESELMAG == 1) L_SEL_MAG(o.TMAG);
    window_->set_text(controls_.SELCOUNT, selected_stores_text(o.ESELMAG, o.TMAG));
  } else if (field == controls_.BUTTON5) {
    // A dismissed dialog leaves the folder unchanged.
    if (auto folder = folder_dialog("Dossier d'exportation", o.DOSSIER.clipped())) {
      o.DOSSIER = *folder;
      window_->display(controls_.DOSSIER);
    }
  } else if (field == controls_.BUTTON4) {
    SAISIELIST(o.MAPPMAG);
  } else if (field == controls_.OKBUTTON) {
    // A refused run writes no log and exports nothing.
    if (may_run()) export_run();
  } else if (field == controls_.CANCELBUTTON) {
    window_->post(Event::kCloseWindow);
  }
}

// The export run: its log, the temporary folder emptied, the stores in store-code order,
// the end of the log.
void StoreExportWindow::export_run() {
  // The error flag starts at 0 for each run, and each store's export may set it; every run gets a
  // new log name.
  MYERROR = 0;
  NOMFILELOG = LOGBOTNAMEFILE();
  BOTLOG("Exportation des ventes", NOMFILELOG);
  // Without a usable log, Temp is not emptied and no store is exported.
  if (!run_log_started(NOMFILELOG)) return;
  empty_temp_folder();
  {
    // Every store's export reads under one snapshot: the articles and bar codes one
    // store looked up serve the next (on a server, each lookup is a round trip).
    ReadBatch snapshot;
    for_selected_stores(o, [this](uint16_t CODE_MAG) { export_store(CODE_MAG); });
  }
  // The log is ended after the snapshot's scope, once every store has been read.
  end_run_log(NOMFILELOG, MYERROR);
}

// Closing.
void StoreExportWindow::close() {
  // The options and the window position are saved after the files are released and before the
  // window closes.
  close_files();
  release_file(MAGASIN);
  write_store_export_options(section_, o);
  INISaveWindow(section_, kIniFile);
  window_->close();
}

}  // namespace plugin
