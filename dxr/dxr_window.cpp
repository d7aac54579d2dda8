// The DXR export window: the options of a run, and the runs, one DXR file per selected
// store.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/runtime/ini.h"
#include "host/runtime/paths.h"
#include "host/store/records.h"
#include "host/window/window.h"
#include "interchange/store_mapping.h"
#include "plugin/procedures.h"
#include "plugin/store_export_window.h"

namespace plugin {
namespace {

using namespace host;

std::string bad_name_part_text() {
  return cp(
      "L'identifiant de fichier et le code société ne peuvent contenir ni \"/\", ni \"\\\", ni \"..\", ni "
      "caractère de contrôle");
}
constexpr const char* kSection = "ExportvteSport2000";

enum Controls {
  PANEL1 = 1,
  GROUP1,
  STRING4,
  DATEV_ENTRY,
  STRING1,
  ENJOUR_ENTRY,
  STRING2,
  STRING5,
  IDF_ENTRY,
  STRING6,
  CODES_ENTRY,
  ESELMAG_CHECK,
  STRING7,
  DOSSIER_ENTRY,
  BUTTON5,
  VDC_BUTTON_B2_2,
  VDC_BUTTON_B2,
  BUTTON4,
  OKBUTTON,
  CANCELBUTTON,
  SELCOUNT,
};

// EXPORTVTESPORT2000's window: the shared store-export window with the file identifier
// and the company code, one DXR file per selected store.
class DxrWindow : public StoreExportWindow {
 public:
  DxrWindow()
      : StoreExportWindow(kSection, {ESELMAG_CHECK, BUTTON5, DOSSIER_ENTRY, BUTTON4, OKBUTTON, CANCELBUTTON, SELCOUNT,
                                     GROUP1, STRING7}) {}

 private:
  WindowSpec window_spec() override;
  void open_files() override { use_file(FOURNISSEUR); }
  void close_files() override { release_file(FOURNISSEUR); }
  // The identifier and the company code become part of every file's name: a text that
  // would lead the file out of its folder or break its name is refused.
  bool may_run() override {
    if (is_plain_name_part(IDF.clipped()) && is_plain_name_part(CODES.clipped())) return true;
    MESSAGE(bad_name_part_text(), "Exportation des ventes", "EXCLAMATION");
    return false;
  }
  void export_store(uint16_t CODE_MAG) override {
    EXPORTVENTESPORT2000(DATEV, o.ENJOUR, CODE_MAG, MYERROR, o.DOSSIER.clipped(), o.MAPPMAG, IDF.clipped(),
                         CODES.clipped());
  }

  Text<8> IDF;
  Text<6> CODES;
};

WindowSpec DxrWindow::window_spec() {
  WindowSpec spec{kSection, "- Exportation des ventes vers un autre Central Zabo Win [Format DXR]-", "main1.ico", {}};
  spec.controls = {
      {.id = PANEL1, .kind = ControlKind::kPanel},
      {.id = GROUP1, .kind = ControlKind::kGroup},
      {.id = STRING4, .kind = ControlKind::kPrompt, .text = "Exportation des ventes du", .parent = GROUP1},
      sales_date_entry(DATEV_ENTRY),
      {.id = STRING1, .kind = ControlKind::kPrompt, .text = "avec les ", .parent = GROUP1},
      {.id = ENJOUR_ENTRY,
       .name = "ENJOUR",
       .kind = ControlKind::kEntry,
       .picture = "@n4",
       .value = o.ENJOUR,
       .parent = GROUP1},
      {.id = STRING2, .kind = ControlKind::kPrompt, .text = cp("journées précédentes"), .parent = GROUP1},
      {.id = STRING5, .kind = ControlKind::kPrompt, .text = "Indentifiant du fichier", .parent = GROUP1},
      {.id = IDF_ENTRY, .name = "IDF", .kind = ControlKind::kEntry, .picture = "@s8", .value = IDF, .parent = GROUP1},
      {.id = STRING6, .kind = ControlKind::kPrompt, .text = cp("Code société"), .parent = GROUP1},
      {.id = CODES_ENTRY,
       .name = "CODES",
       .kind = ControlKind::kEntry,
       .picture = "@s6",
       .value = CODES,
       .parent = GROUP1},
      {.id = VDC_BUTTON_B2_2, .kind = ControlKind::kButton},
      {.id = VDC_BUTTON_B2, .kind = ControlKind::kButton},
  };
  for (Control& c : shared_controls()) spec.controls.push_back(std::move(c));
  spec.width = 400;
  spec.height = 190;
  return spec;
}

}  // namespace

void EXPORTVTESPORT2000() { DxrWindow().run(); }

}  // namespace plugin
