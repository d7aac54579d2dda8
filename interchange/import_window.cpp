// The import window: the file, the default sub-family and the options of an import,
// and the runs.
#include <cstdlib>
#include <string>

#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/base/globals.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/runtime/ini.h"
#include "host/runtime/paths.h"
#include "host/store/records.h"
#include "host/window/window.h"
#include "plugin/procedures.h"
#include "plugin/run_steps.h"
#include "plugin/window_buttons.h"

namespace plugin {
namespace {

using namespace host;

// Both the INI section of the saved options and the window's name in its spec.
constexpr const char* kSection = "ImportationDesVentes";

// Control ids are numbered from 1 in declaration order, and accepted() switches on them.
enum Controls {
  PANEL1 = 1,
  GROUP1,
  STRING1,
  NFICHIER_ENTRY,
  CONSERRFS_CHECK,
  STRING2,
  CODE_RFS_ENTRY,
  CALLLOOKUP,
  GESTIONSTOCK_CHECK,
  MAJAUTO_CHECK,
  IGENCOD_CHECK,
  BUTTON3,
  OKBUTTON,
  CANCELBUTTON,
};

// The window's variables.
struct ImportWindowState {
  Text<255> NFICHIER;
  Text<3> CODE_RFS;
  // The check-box options hold 0 or 1. MYERROR is reset before each run and passed to IMPORTVENTE,
  // then to end_run_log.
  uint8_t CONSERRFS = 0, GESTIONSTOCK = 0, MAJAUTO = 0, IGENCOD = 0, MYERROR = 0;
  std::string NOMFILELOG;
};

WindowSpec import_window_spec(ImportWindowState& s) {
  WindowSpec spec{kSection, "- Importation des ventes [Format Zabo] -", "main1.ico", {}};
  // Each control's value is bound to a field of s, so the state must outlive the window.
  spec.controls = {
      {.id = PANEL1, .kind = ControlKind::kPanel},
      {.id = GROUP1, .kind = ControlKind::kGroup},
      {.id = STRING1, .kind = ControlKind::kPrompt, .text = cp("Fichier à importer"), .parent = GROUP1},
      {.id = NFICHIER_ENTRY,
       .name = "NFICHIER",
       .kind = ControlKind::kEntry,
       .picture = "@s255",
       .value = s.NFICHIER,
       .parent = GROUP1},
      {.id = CONSERRFS_CHECK,
       .name = "CONSERRFS",
       .kind = ControlKind::kCheck,
       .text = "Conservez les sous-familles des ventes si possible",
       .value = s.CONSERRFS},
      {.id = STRING2, .kind = ControlKind::kPrompt, .text = cp("Sous-famille des ventes des modèles inconnus")},
      {.id = CODE_RFS_ENTRY,
       .name = "CODE_RFS",
       .kind = ControlKind::kEntry,
       .picture = "@s3",
       .tip = cp("Sous-famille des ventes des modèles inconnus"),
       .value = s.CODE_RFS,
       .alert_keys = {KeyCode::kF3}},
      {.id = CALLLOOKUP, .name = "CALLLOOKUP", .kind = ControlKind::kButton, .icon = "p2.ico", .tip = "Recherche"},
      {.id = GESTIONSTOCK_CHECK,
       .name = "GESTIONSTOCK",
       .kind = ControlKind::kCheck,
       .text = cp("Mise à jour des ventes sans erreur"),
       .tip = cp("Cette option force les pointers de mise à jour \ndes ventes et force la synchronisation des \n"
                 "réceptions et des ventes dans le fichier article.\n"),
       .value = s.GESTIONSTOCK},
      {.id = MAJAUTO_CHECK,
       .name = "MAJAUTO",
       .kind = ControlKind::kCheck,
       .text = cp("Mise à jour auto"),
       .value = s.MAJAUTO},
      {.id = IGENCOD_CHECK,
       .name = "IGENCOD",
       .kind = ControlKind::kCheck,
       .text = "Importe selon des code barres de zabowin",
       .value = s.IGENCOD},
      {.id = BUTTON3, .name = "BUTTON3", .kind = ControlKind::kButton, .icon = "open.gif", .beside = NFICHIER_ENTRY},
      ok_button(OKBUTTON),
      close_button(CANCELBUTTON),
  };
  spec.width = 380;
  spec.height = 200;
  return spec;
}

// IMPORTATIONDESVENTES's window: its methods are the opening, the sub-family entry and
// its lookup, the file dialog, the checks and the run on Ok, and the closing.
class ImportWindow {
 public:
  // s_ is declared before window_, so it is built before the spec binds the window to its fields.
  ImportWindow() : window_(import_window_spec(s_)) {}
  void run();

 private:
  void open();
  void accepted();
  void check_sub_family();
  bool look_up_sub_family();
  void import_run();
  void close();

  ImportWindowState s_;
  // Keeps the last nonzero lookup response, which close hands back as the procedure's
  // GlobalResponse.
  int32_t lookup_response_ = 0;
  Window window_;
};

void ImportWindow::run() {
  open();
  while (window_.accept()) {
    // F3 in the sub-family entry is turned into an accept on the lookup button, so both paths run
    // the same code.
    if (window_.event() == Event::kAlertKey && window_.field() == CODE_RFS_ENTRY && window_.keycode() == KeyCode::kF3) {
      window_.post(Event::kAccepted, CALLLOOKUP);
      continue;
    }
    if (window_.event() == Event::kAccepted) accepted();
  }
  close();
}

// Opening 2 to 4.
void ImportWindow::open() {
  // The sub-family file is opened before the window for the checks and lookups, and close releases
  // it.
  use_file(SOUS_FAMILLE);
  window_.open();
  INIRestoreWindow(kSection, kIniFile);
  s_.CODE_RFS = GETINI(kSection, "code_rfs", "", kIniFile);
  // The saved options default to 0, except GestionStock, which defaults to 1; atoi turns a
  // non-numeric value into 0.
  s_.CONSERRFS = static_cast<uint8_t>(std::atoi(GETINI(kSection, "ConserRFS", "0", kIniFile).c_str()));
  s_.GESTIONSTOCK = static_cast<uint8_t>(std::atoi(GETINI(kSection, "GestionStock", "1", kIniFile).c_str()));
  s_.MAJAUTO = static_cast<uint8_t>(std::atoi(GETINI(kSection, "MajAuto", "0", kIniFile).c_str()));
  s_.IGENCOD = static_cast<uint8_t>(std::atoi(GETINI(kSection, "igencod", "0", kIniFile).c_str()));
  window_.display();
}

void ImportWindow::accepted() {
  switch (window_.field()) {
    case CODE_RFS_ENTRY:
      check_sub_family();
      break;
    case CALLLOOKUP:
      // The lookup starts from the typed code; only a completed lookup replaces it with the chosen
      // code.
      RFS.CODE_RFS = s_.CODE_RFS.view();
      if (look_up_sub_family()) s_.CODE_RFS = RFS.CODE_RFS.view();
      window_.display();
      break;
    case BUTTON3:
      if (auto file = file_dialog(cp("Fichier de ventes à importer [Format Zabo]"), "*.*")) {
        s_.NFICHIER = *file;
        window_.display(NFICHIER_ENTRY);
      }
      break;
    case OKBUTTON:
      import_run();
      break;
    case CANCELBUTTON:
      window_.post(Event::kCloseWindow);
      break;
    default:
      break;
  }
}

// A sub-family typed that does not exist opens the lookup; when nothing is chosen there
// the focus goes back to the entry.
void ImportWindow::check_sub_family() {
  if (!s_.CODE_RFS.blank()) {
    RFS.CODE_RFS = s_.CODE_RFS.view();
    SOUS_FAMILLE.get(RFS_K_CODE_RFS);
    if (ERRORCODE() != 0) {
      // When the lookup completes nothing, this returns without redisplay and the typed code
      // stays.
      if (!look_up_sub_family()) return;
      s_.CODE_RFS = RFS.CODE_RFS.view();
    }
  }
  window_.display();
}

// The host's sub-family lookup, starting from the code in RFS:CODE_RFS.
bool ImportWindow::look_up_sub_family() {
  // The host lookup is run in selection mode, and its outcome comes back in GlobalResponse.
  GlobalRequest = kSelectRecord;
  LS_RFS();
  if (GlobalResponse != 0) lookup_response_ = GlobalResponse;
  return GlobalResponse == kRequestCompleted;
}

// Ok: the two checks, then the run with its log.
void ImportWindow::import_run() {
  RFS.CODE_RFS = s_.CODE_RFS.view();
  SOUS_FAMILLE.get(RFS_K_CODE_RFS);
  // A failed check shows a message and returns, so nothing is imported.
  if (ERRORCODE() != 0) return void(MESSAGE("Erreur sous-famille inexistante"));
  if (!file_exists(s_.NFICHIER.clipped())) return void(MESSAGE(cp("Erreur sur le nom du fichier à importer")));
  s_.MYERROR = 0;
  s_.NOMFILELOG = LOGBOTNAMEFILE();
  BOTLOG("Exporation vers Aquitem", s_.NOMFILELOG);
  // The import runs only once its log file has been started.
  if (!run_log_started(s_.NOMFILELOG)) return;
  IMPORTVENTE(s_.NFICHIER.clipped(), s_.CODE_RFS.view(), s_.GESTIONSTOCK, s_.CONSERRFS, s_.MYERROR, s_.IGENCOD,
              s_.MAJAUTO);
  end_run_log(s_.NOMFILELOG, s_.MYERROR);
}

// Closing.
void ImportWindow::close() {
  release_file(SOUS_FAMILLE);
  PUTINI(kSection, "code_rfs", s_.CODE_RFS.view(), kIniFile);
  PUTINI(kSection, "ConserRFS", std::to_string(s_.CONSERRFS), kIniFile);
  PUTINI(kSection, "GestionStock", std::to_string(s_.GESTIONSTOCK), kIniFile);
  PUTINI(kSection, "MajAuto", std::to_string(s_.MAJAUTO), kIniFile);
  PUTINI(kSection, "igencod", std::to_string(s_.IGENCOD), kIniFile);
  INISaveWindow(kSection, kIniFile);
  window_.close();
  // A caller sees the last lookup response if one was made, otherwise kRequestCancelled.
  GlobalResponse = lookup_response_ != 0 ? lookup_response_ : kRequestCancelled;
}

}  // namespace

// The window is built, run until closed, and destroyed within this one call.
void IMPORTATIONDESVENTES() { ImportWindow().run(); }

}  // namespace plugin
