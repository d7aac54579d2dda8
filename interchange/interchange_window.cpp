// The interchange export window: the options of a run, and the runs, one interchange
// file per selected store.
#include <cstdlib>
#include <string>

#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/dates.h"
#include "host/error_state.h"
#include "host/ini.h"
#include "host/log_library.h"
#include "host/records.h"
#include "host/window.h"
#include "interchange/store_mapping.h"
#include "plugin/procedures.h"
#include "plugin/run_steps.h"
#include "plugin/store_selection.h"

namespace plugin {
namespace {

using namespace host;

constexpr const char* kSection = "GenerationDesFichier";

enum Controls {
  PANEL1 = 1, GROUP1, STRING4, DATEV_ENTRY, STRING1, ENJOUR_SPIN, STRING2, ESELMAG_CHECK, STRING7, DOSSIER_ENTRY,
  BUTTON5, VDC_PANEL1, VDC_PANEL2, BUTTON4, OKBUTTON, CANCELBUTTON, SELCOUNT,
};

}  // namespace

void GENERATIONDESFICHIER() {
  int32_t DATEV = 0;
  StoreExportOptions o;
  uint8_t MYERROR = 0;
  std::string NOMFILELOG;

  WindowSpec spec{kSection, cp("- Exportation des ventes vers un autre Central Zabo Win [Format Zabo]- "), "main1.ico",
                  {}};
  spec.controls = {
      {.id = PANEL1, .kind = ControlKind::kPanel},
      {.id = GROUP1, .kind = ControlKind::kGroup},
      {.id = STRING4, .kind = ControlKind::kPrompt, .text = "Exportation des ventes du", .parent = GROUP1},
      {.id = DATEV_ENTRY, .name = "DATEV", .kind = ControlKind::kEntry, .picture = "@d6b", .tip = "Date de vente",
       .value = DATEV, .parent = GROUP1},
      {.id = STRING1, .kind = ControlKind::kPrompt, .text = "avec les ", .parent = GROUP1},
      {.id = ENJOUR_SPIN, .name = "ENJOUR", .kind = ControlKind::kSpin, .picture = "@n4", .value = o.ENJOUR,
       .parent = GROUP1, .range_low = 0, .range_high = 9999},
      {.id = STRING2, .kind = ControlKind::kPrompt, .text = cp("journées précédentes"), .parent = GROUP1},
      {.id = ESELMAG_CHECK, .name = "ESELMAG", .kind = ControlKind::kCheck, .text = cp("Sélection des magasins"),
       .value = o.ESELMAG, .parent = GROUP1},
      {.id = STRING7, .kind = ControlKind::kPrompt, .text = "Dossier d'exportation", .parent = GROUP1},
      {.id = DOSSIER_ENTRY, .name = "DOSSIER", .kind = ControlKind::kEntry, .picture = "@s255", .value = o.DOSSIER,
       .parent = GROUP1},
      {.id = BUTTON5, .name = "BUTTON5", .kind = ControlKind::kButton, .icon = "open.gif", .parent = GROUP1},
      {.id = VDC_PANEL1, .kind = ControlKind::kPanel},
      {.id = VDC_PANEL2, .kind = ControlKind::kPanel},
      {.id = BUTTON4, .name = "BUTTON4", .kind = ControlKind::kButton, .text = "Mappage des magasins"},
      {.id = OKBUTTON, .name = "OKBUTTON", .kind = ControlKind::kButton, .text = "&Ok", .icon = "Ok_petit.ico",
       .tip = cp("Cliquer ici pour valider l'opération")},
      {.id = CANCELBUTTON, .name = "CANCELBUTTON", .kind = ControlKind::kButton, .text = "&Fermer",
       .icon = "Quitter.ico", .tip = cp("Cliquer ici pour fermer la fenêtre")},
      // How many stores the tick selects, beside it.
      {.id = SELCOUNT, .name = "SELCOUNT", .kind = ControlKind::kPrompt, .parent = GROUP1, .beside = ESELMAG_CHECK},
  };
  spec.width = 400;
  spec.height = 160;
  Window window(std::move(spec));

  // Opening 1 to 4.
  use_file(MAGASIN);
  window.open();
  INIRestoreWindow(kSection, kIniFile);
  READ_STORE_EXPORT_OPTIONS(kSection, o);
  DATEV = TODAY();
  window.set_text(SELCOUNT, selected_stores_text(o.ESELMAG, o.TMAG));
  window.display();

  while (window.accept()) {
    if (window.event() != Event::kAccepted) continue;
    switch (window.field()) {
      case ESELMAG_CHECK:
        if (o.ESELMAG == 1) L_SEL_MAG(o.TMAG);
        window.set_text(SELCOUNT, selected_stores_text(o.ESELMAG, o.TMAG));
        break;
      case BUTTON5:
        if (auto folder = folder_dialog("Dossier d'exportation", o.DOSSIER.clipped())) {
          o.DOSSIER = *folder;
          window.display(DOSSIER_ENTRY);
        }
        break;
      case BUTTON4: SAISIELIST(o.MAPPMAG); break;
      case OKBUTTON: {
        // Export run 1 and 2.
        MYERROR = 0;
        NOMFILELOG = LOGBOTNAMEFILE();
        BOTLOG("Exportation des ventes", NOMFILELOG);
        EMPTY_TEMP_FOLDER();
        // Export run 4 and 5: the stores in store-code order.
        FOR_SELECTED_STORES(o, [&](uint16_t CODE_MAG) {
          EXPORTVENTE(DATEV, o.ENJOUR, CODE_MAG, MYERROR, o.DOSSIER.clipped(), o.MAPPMAG);
        });
        // Export run 6.
        END_RUN_LOG(NOMFILELOG, MYERROR);
        break;
      }
      case CANCELBUTTON: window.post(Event::kCloseWindow); break;
      default: break;
    }
  }

  // Closing.
  release_file(MAGASIN);
  WRITE_STORE_EXPORT_OPTIONS(kSection, o);
  INISaveWindow(kSection, kIniFile);
  window.close();
}

}  // namespace plugin
