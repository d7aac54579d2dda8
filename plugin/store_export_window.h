// The window both store exports share (the interchange window GENERATIONDESFICHIER and
// the DXR window EXPORTVTESPORT2000): the sales date, the number of days, the store
// selection, the folder and the store mapping, kept in the window's INI section; on Ok
// one run with its log, one export per selected store in store-code order.
//
// An export window derives from StoreExportWindow: it gives its window's controls and
// exports one store; it may refuse a run and keep more files open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/base/text.h"
#include "host/window/window.h"
#include "plugin/store_selection.h"

namespace plugin {

// The options the store-export windows keep in their INI sections: "dossier", "ENJour"
// (10), "ESelMag" (0), "SMag", "MappMag".
struct StoreExportOptions {
  host::Text<255> DOSSIER;
  int32_t ENJOUR = 10;
  uint8_t ESELMAG = 0;
  uint8_t TMAG[kStoreSelectionSize] = {};
  std::string SMAG;
  std::string MAPPMAG;
};
// Reads the options; TMAG is every store when ESELMAG is 0, else the saved selection.
void read_store_export_options(std::string_view section, StoreExportOptions& o);
// Writes them back (SMAG from TMAG).
void write_store_export_options(std::string_view section, StoreExportOptions& o);
// Calls `export_store` for every store of MAGASIN (opened by the caller) selected in
// TMAG, in store-code order; every store when ESELMAG is 0 (TMAG is filled again then).
// Stores of code 1000 or more lie outside the selection: they count only when every
// store does.
void for_selected_stores(StoreExportOptions& o, const std::function<void(uint16_t CODE_MAG)>& export_store);

// The controls the shared steps handle, by their identifiers in the derived window, and
// the group and the folder's caption they sit in.
struct StoreExportControls {
  int ESELMAG, BUTTON5, DOSSIER, BUTTON4, OKBUTTON, CANCELBUTTON, SELCOUNT, GROUP, FOLDER_PROMPT;
};

class StoreExportWindow {
 public:
  StoreExportWindow(std::string_view section, const StoreExportControls& controls);
  virtual ~StoreExportWindow() = default;
  // Opens the window and runs it until it closes.
  void run();

 protected:
  // The window's design, bound to the members below; it ends with shared_controls().
  virtual host::WindowSpec window_spec() = 0;
  // The controls both windows end with: the sales date's entry is theirs, then the
  // selection tick, the folder and its lookup, the mapping button, Ok and Fermer, and the
  // count of the stores the tick selects.
  host::Control sales_date_entry(int id);
  std::vector<host::Control> shared_controls();
  // Exports one store into the run's log (MYERROR set on failure).
  virtual void export_store(uint16_t CODE_MAG) = 0;
  // False when the fields forbid a run (the derived window says why).
  virtual bool may_run() { return true; }
  // The files the window holds open beside MAGASIN.
  virtual void open_files() {}
  virtual void close_files() {}

  const std::string section_;
  int32_t DATEV = 0;
  StoreExportOptions o;
  uint8_t MYERROR = 0;
  std::string NOMFILELOG;

 private:
  void open();
  void accepted();
  void export_run();
  void close();

  const StoreExportControls controls_;
  std::unique_ptr<host::Window> window_;
};

}  // namespace plugin
