// The import window: the file, the default sub-family and the options of an import,
// and the runs.
#include <cstdlib>
#include <string>

#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/error_state.h"
#include "host/globals.h"
#include "host/ini.h"
#include "host/log_library.h"
#include "host/paths.h"
#include "host/records.h"
#include "host/window.h"
#include "plugin/procedures.h"
#include "plugin/run_steps.h"

namespace plugin {
namespace {

using namespace host;

constexpr const char* kSection = "ImportationDesVentes";

enum Controls {
  PANEL1 = 1, GROUP1, STRING1, NFICHIER_ENTRY, CONSERRFS_CHECK, STRING2, CODE_RFS_ENTRY, CALLLOOKUP, GESTIONSTOCK_CHECK,
  MAJAUTO_CHECK, IGENCOD_CHECK, BUTTON3, OKBUTTON, CANCELBUTTON,
};

}  // namespace

void IMPORTATIONDESVENTES() {
  // Opening 1.
  Text<255> NFICHIER;
  Text<3> CODE_RFS;
  uint8_t CONSERRFS = 0, GESTIONSTOCK = 0, MAJAUTO = 0, IGENCOD = 0, MYERROR = 0;
  std::string NOMFILELOG;
  int32_t lookup_response = 0;

  WindowSpec spec{kSection, "- Importation des ventes [Format Zabo] -", "main1.ico", {}};
  spec.controls = {
      {.id = PANEL1, .kind = ControlKind::kPanel},
      {.id = GROUP1, .kind = ControlKind::kGroup},
      {.id = STRING1, .kind = ControlKind::kPrompt, .text = cp("Fichier à importer"), .parent = GROUP1},
      {.id = NFICHIER_ENTRY, .name = "NFICHIER", .kind = ControlKind::kEntry, .picture = "@s255", .value = NFICHIER,
       .parent = GROUP1},
      {.id = CONSERRFS_CHECK, .name = "CONSERRFS", .kind = ControlKind::kCheck,
       .text = "Conservez les sous-familles des ventes si possible", .value = CONSERRFS},
      {.id = STRING2, .kind = ControlKind::kPrompt, .text = cp("Sous-famille des ventes des modèles inconnus")},
      {.id = CODE_RFS_ENTRY, .name = "CODE_RFS", .kind = ControlKind::kEntry, .picture = "@s3",
       .tip = cp("Sous-famille des ventes des modèles inconnus"), .value = CODE_RFS, .alert_keys = {KeyCode::kF3}},
      {.id = CALLLOOKUP, .name = "CALLLOOKUP", .kind = ControlKind::kButton, .icon = "p2.ico", .tip = "Recherche"},
      {.id = GESTIONSTOCK_CHECK, .name = "GESTIONSTOCK", .kind = ControlKind::kCheck,
       .text = cp("Mise à jour des ventes sans erreur"),
       .tip = cp("Cette option force les pointers de mise à jour \ndes ventes et force la synchronisation des \n"
                 "réceptions et des ventes dans le fichier article.\n"),
       .value = GESTIONSTOCK},
      {.id = MAJAUTO_CHECK, .name = "MAJAUTO", .kind = ControlKind::kCheck, .text = cp("Mise à jour auto"),
       .value = MAJAUTO},
      {.id = IGENCOD_CHECK, .name = "IGENCOD", .kind = ControlKind::kCheck,
       .text = "Importe selon des code barres de zabowin", .value = IGENCOD},
      {.id = BUTTON3, .name = "BUTTON3", .kind = ControlKind::kButton, .icon = "open.gif", .beside = NFICHIER_ENTRY},
      {.id = OKBUTTON, .name = "OKBUTTON", .kind = ControlKind::kButton, .text = "&Ok", .icon = "Ok_petit.ico",
       .tip = cp("Cliquer ici pour valider l'opération")},
      {.id = CANCELBUTTON, .name = "CANCELBUTTON", .kind = ControlKind::kButton, .text = "&Fermer",
       .icon = "Quitter.ico", .tip = cp("Cliquer ici pour fermer la fenêtre")},
  };
  spec.width = 380;
  spec.height = 200;
  Window window(std::move(spec));

  // Opening 2 to 4.
  use_file(SOUS_FAMILLE);
  window.open();
  INIRestoreWindow(kSection, kIniFile);
  CODE_RFS = GETINI(kSection, "code_rfs", "", kIniFile);
  CONSERRFS = static_cast<uint8_t>(std::atoi(GETINI(kSection, "ConserRFS", "0", kIniFile).c_str()));
  GESTIONSTOCK = static_cast<uint8_t>(std::atoi(GETINI(kSection, "GestionStock", "1", kIniFile).c_str()));
  MAJAUTO = static_cast<uint8_t>(std::atoi(GETINI(kSection, "MajAuto", "0", kIniFile).c_str()));
  IGENCOD = static_cast<uint8_t>(std::atoi(GETINI(kSection, "igencod", "0", kIniFile).c_str()));
  window.display();

  // The host's sub-family lookup, starting from the code in RFS:CODE_RFS.
  auto LOOKUP = [&] {
    GlobalRequest = kSelectRecord;
    LS_RFS();
    if (GlobalResponse != 0) lookup_response = GlobalResponse;
    return GlobalResponse == kRequestCompleted;
  };

  while (window.accept()) {
    if (window.event() == Event::kAlertKey && window.field() == CODE_RFS_ENTRY && window.keycode() == KeyCode::kF3) {
      window.post(Event::kAccepted, CALLLOOKUP);
      continue;
    }
    if (window.event() != Event::kAccepted) continue;
    switch (window.field()) {
      case CODE_RFS_ENTRY:
        if (!CODE_RFS.blank()) {
          RFS.CODE_RFS = CODE_RFS.view();
          SOUS_FAMILLE.get(RFS_K_CODE_RFS);
          if (ERRORCODE() != 0) {
            if (!LOOKUP()) break;  // the focus goes back to the entry
            CODE_RFS = RFS.CODE_RFS.view();
          }
        }
        window.display();
        break;
      case CALLLOOKUP:
        RFS.CODE_RFS = CODE_RFS.view();
        if (LOOKUP()) CODE_RFS = RFS.CODE_RFS.view();
        window.display();
        break;
      case BUTTON3:
        if (auto file = file_dialog(cp("Fichier de ventes à importer [Format Zabo]"), "*.*")) {
          NFICHIER = *file;
          window.display(NFICHIER_ENTRY);
        }
        break;
      case OKBUTTON:
        // The two checks.
        RFS.CODE_RFS = CODE_RFS.view();
        SOUS_FAMILLE.get(RFS_K_CODE_RFS);
        if (ERRORCODE() != 0) {
          MESSAGE("Erreur sous-famille inexistante");
          break;
        }
        if (!file_exists(NFICHIER.clipped())) {
          MESSAGE(cp("Erreur sur le nom du fichier à importer"));
          break;
        }
        // The run.
        MYERROR = 0;
        NOMFILELOG = LOGBOTNAMEFILE();
        BOTLOG("Exporation vers Aquitem", NOMFILELOG);
        IMPORTVENTE(NFICHIER.clipped(), CODE_RFS.view(), GESTIONSTOCK, CONSERRFS, MYERROR, IGENCOD, MAJAUTO);
        END_RUN_LOG(NOMFILELOG, MYERROR);
        break;
      case CANCELBUTTON: window.post(Event::kCloseWindow); break;
      default: break;
    }
  }

  // Closing.
  release_file(SOUS_FAMILLE);
  PUTINI(kSection, "code_rfs", CODE_RFS.view(), kIniFile);
  PUTINI(kSection, "ConserRFS", std::to_string(CONSERRFS), kIniFile);
  PUTINI(kSection, "GestionStock", std::to_string(GESTIONSTOCK), kIniFile);
  PUTINI(kSection, "MajAuto", std::to_string(MAJAUTO), kIniFile);
  PUTINI(kSection, "igencod", std::to_string(IGENCOD), kIniFile);
  INISaveWindow(kSection, kIniFile);
  window.close();
  GlobalResponse = lookup_response != 0 ? lookup_response : kRequestCancelled;
}

}  // namespace plugin
