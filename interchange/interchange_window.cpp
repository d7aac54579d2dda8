// The interchange export window: the options of a run, and the runs, one interchange
// file per selected store.
#include <cstdlib>
#include <string>

#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/runtime/ini.h"
#include "host/store/records.h"
#include "host/window/window.h"
#include "interchange/store_mapping.h"
#include "plugin/procedures.h"
#include "plugin/store_export_window.h"

namespace plugin {
namespace {

using namespace host;

// Name of the window's section: handed to the shared window and used as the WindowSpec's name.
constexpr const char* kSection = "GenerationDesFichier";

// Control ids start at 1 and follow in the order written, so an id inserted here shifts every id
// after it.
enum Controls {
  PANEL1 = 1,
  GROUP1,
  STRING4,
  DATEV_ENTRY,
  STRING1,
  ENJOUR_SPIN,
  STRING2,
  ESELMAG_CHECK,
  STRING7,
  DOSSIER_ENTRY,
  BUTTON5,
  VDC_PANEL1,
  VDC_PANEL2,
  BUTTON4,
  OKBUTTON,
  CANCELBUTTON,
  SELCOUNT,
};

// GENERATIONDESFICHIER's window: the shared store-export window, one interchange file
// per selected store.
class InterchangeWindow : public StoreExportWindow {
 public:
  // The ids listed here go to the shared window; window_spec lays out the other controls itself
  // and then appends shared_controls().
  InterchangeWindow()
      : StoreExportWindow(kSection, {ESELMAG_CHECK, BUTTON5, DOSSIER_ENTRY, BUTTON4, OKBUTTON, CANCELBUTTON, SELCOUNT,
                                     GROUP1, STRING7}) {}

 private:
  WindowSpec window_spec() override;
  void export_store(uint16_t CODE_MAG) override {
    // Run once per selected store. The file name EXPORTVENTE returns is not used here, and MYERROR
    // goes by reference, so an error one store's export sets stays set afterwards. The folder text
    // loses its trailing blanks before it is passed on.
    EXPORTVENTE(DATEV, o.ENJOUR, CODE_MAG, MYERROR, o.DOSSIER.clipped(), o.MAPPMAG);
  }
};

WindowSpec InterchangeWindow::window_spec() {
  WindowSpec spec{
      kSection, cp("- Exportation des ventes vers un autre Central Zabo Win [Format Zabo]- "), "main1.ico", {}};
  // The window's own controls come first; the spin's range of 0 to 9999 matches its four-digit
  // picture "@n4".
  spec.controls = {
      {.id = PANEL1, .kind = ControlKind::kPanel},
      {.id = GROUP1, .kind = ControlKind::kGroup},
      {.id = STRING4, .kind = ControlKind::kPrompt, .text = "Exportation des ventes du", .parent = GROUP1},
      sales_date_entry(DATEV_ENTRY),
      {.id = STRING1, .kind = ControlKind::kPrompt, .text = "avec les ", .parent = GROUP1},
      {.id = ENJOUR_SPIN,
       .name = "ENJOUR",
       .kind = ControlKind::kSpin,
       .picture = "@n4",
       .value = o.ENJOUR,
       .parent = GROUP1,
       .range_low = 0,
       .range_high = 9999},
      {.id = STRING2, .kind = ControlKind::kPrompt, .text = cp("journées précédentes"), .parent = GROUP1},
      {.id = VDC_PANEL1, .kind = ControlKind::kPanel},
      {.id = VDC_PANEL2, .kind = ControlKind::kPanel},
  };
  // The shared controls are moved to the end of the list, after this window's own.
  for (Control& c : shared_controls()) spec.controls.push_back(std::move(c));
  spec.width = 400;
  spec.height = 160;
  return spec;
}

}  // namespace

void GENERATIONDESFICHIER() { InterchangeWindow().run(); }

}  // namespace plugin
