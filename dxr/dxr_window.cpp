// The DXR export window: the options of a run, and the runs, one DXR file per selected
// store.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/dates.h"
#include "host/error_state.h"
#include "host/ini.h"
#include "host/log_library.h"
#include "host/paths.h"
#include "host/records.h"
#include "host/window.h"
#include "interchange/store_mapping.h"
#include "plugin/procedures.h"
#include "plugin/run_steps.h"
#include "plugin/store_selection.h"

namespace plugin {
namespace {

using namespace host;

std::string bad_name_part_text() {
  return cp("L'identifiant de fichier et le code société ne peuvent contenir ni \"/\", ni \"\\\", ni \"..\", ni "
            "caractère de contrôle");
}
constexpr const char* kSection = "ExportvteSport2000";

enum Controls {
  PANEL1 = 1, GROUP1, STRING4, DATEV_ENTRY, STRING1, ENJOUR_ENTRY, STRING2, STRING5, IDF_ENTRY, STRING6, CODES_ENTRY,
  ESELMAG_CHECK, STRING7, DOSSIER_ENTRY, BUTTON5, VDC_BUTTON_B2_2, VDC_BUTTON_B2, BUTTON4, OKBUTTON, CANCELBUTTON, SELCOUNT,
};

}  // namespace

void EXPORTVTESPORT2000() {
  int32_t DATEV = 0;
  Text<8> IDF;
  Text<6> CODES;
  StoreExportOptions o;
  uint8_t MYERROR = 0;
  std::string NOMFILELOG;

  WindowSpec spec{kSection, "- Exportation des ventes vers un autre Central Zabo Win [Format DXR]-", "main1.ico", {}};
  spec.controls = {
      {.id = PANEL1, .kind = ControlKind::kPanel},
      {.id = GROUP1, .kind = ControlKind::kGroup},
      {.id = STRING4, .kind = ControlKind::kPrompt, .text = "Exportation des ventes du", .parent = GROUP1},
      {.id = DATEV_ENTRY, .name = "DATEV", .kind = ControlKind::kEntry, .picture = "@d6b", .tip = "Date de vente",
       .value = DATEV, .parent = GROUP1},
      {.id = STRING1, .kind = ControlKind::kPrompt, .text = "avec les ", .parent = GROUP1},
      {.id = ENJOUR_ENTRY, .name = "ENJOUR", .kind = ControlKind::kEntry, .picture = "@n4", .value = o.ENJOUR,
       .parent = GROUP1},
      {.id = STRING2, .kind = ControlKind::kPrompt, .text = cp("journées précédentes"), .parent = GROUP1},
      {.id = STRING5, .kind = ControlKind::kPrompt, .text = "Indentifiant du fichier", .parent = GROUP1},
      {.id = IDF_ENTRY, .name = "IDF", .kind = ControlKind::kEntry, .picture = "@s8", .value = IDF, .parent = GROUP1},
      {.id = STRING6, .kind = ControlKind::kPrompt, .text = cp("Code société"), .parent = GROUP1},
      {.id = CODES_ENTRY, .name = "CODES", .kind = ControlKind::kEntry, .picture = "@s6", .value = CODES,
       .parent = GROUP1},
      {.id = ESELMAG_CHECK, .name = "ESELMAG", .kind = ControlKind::kCheck, .text = cp("Sélection des magasins"),
       .value = o.ESELMAG, .parent = GROUP1},
      {.id = STRING7, .kind = ControlKind::kPrompt, .text = "Dossier d'exportation", .parent = GROUP1},
      {.id = DOSSIER_ENTRY, .name = "DOSSIER", .kind = ControlKind::kEntry, .picture = "@s255", .value = o.DOSSIER,
       .parent = GROUP1},
      {.id = BUTTON5, .name = "BUTTON5", .kind = ControlKind::kButton, .icon = "open.gif", .parent = GROUP1},
      {.id = VDC_BUTTON_B2_2, .kind = ControlKind::kButton},
      {.id = VDC_BUTTON_B2, .kind = ControlKind::kButton},
      {.id = BUTTON4, .name = "BUTTON4", .kind = ControlKind::kButton, .text = "Mappage des magasins"},
      {.id = OKBUTTON, .name = "OKBUTTON", .kind = ControlKind::kButton, .text = "&Ok", .icon = "Ok_petit.ico",
       .tip = cp("Cliquer ici pour valider l'opération")},
      {.id = CANCELBUTTON, .name = "CANCELBUTTON", .kind = ControlKind::kButton, .text = "&Fermer",
       .icon = "Quitter.ico", .tip = cp("Cliquer ici pour fermer la fenêtre")},
      // How many stores the tick selects, beside it.
      {.id = SELCOUNT, .name = "SELCOUNT", .kind = ControlKind::kPrompt, .parent = GROUP1, .beside = ESELMAG_CHECK},
  };
  spec.width = 400;
  spec.height = 190;
  Window window(std::move(spec));

  // Opening 1 to 4.
  use_file(FOURNISSEUR);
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
        // The identifier and the company code become part of every file's name: a text
        // that would lead the file out of its folder or break its name is refused.
        if (!is_plain_name_part(IDF.clipped()) || !is_plain_name_part(CODES.clipped())) {
          MESSAGE(bad_name_part_text(), "Exportation des ventes", "EXCLAMATION");
          break;
        }
        // Export run 1 to 3.
        MYERROR = 0;
        NOMFILELOG = LOGBOTNAMEFILE();
        BOTLOG("Exportation des ventes", NOMFILELOG);
        EMPTY_TEMP_FOLDER();
        // Export run 4 and 5: the stores in store-code order.
        FOR_SELECTED_STORES(o, [&](uint16_t CODE_MAG) {
          EXPORTVENTESPORT2000(DATEV, o.ENJOUR, CODE_MAG, MYERROR, o.DOSSIER.clipped(), o.MAPPMAG, IDF.clipped(),
                               CODES.clipped());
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
  release_file(FOURNISSEUR);
  release_file(MAGASIN);
  WRITE_STORE_EXPORT_OPTIONS(kSection, o);
  INISaveWindow(kSection, kIniFile);
  window.close();
}

}  // namespace plugin
