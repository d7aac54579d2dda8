#include "plugin/run_steps.h"

#include <algorithm>
#include <cstdlib>

#include "host/error_state.h"
#include "host/ini.h"
#include "host/records.h"
#include "host/log_library.h"
#include "host/network_library.h"
#include "host/paths.h"
#include "host/text.h"
#include "host/threads.h"
#include "host/window.h"

namespace plugin {

using host::kIniFile;

void EMPTY_TEMP_FOLDER() {
  std::string temp = std::string(host::clip(host::current_folder())) + "\\Temp\\";
  for (const host::FolderEntry& f : host::list_folder(temp + "*.*"))
    if (!host::remove_file(temp + f.name)) host::MESSAGE(host::ERROR());
}

void END_RUN_LOG(const std::string& NOMFILELOG, uint8_t MYERROR) {
  if (MYERROR != 0) {
    host::BOTLOG("Fin du traitement : Avec des erreurs");
    host::rename_file(NOMFILELOG, host::status_log_name(NOMFILELOG, true));
    host::START(host::REGARDER_ERREUR, "35000");
  } else {
    host::BOTLOG("Fin du traitement : OK");
    host::rename_file(NOMFILELOG, host::status_log_name(NOMFILELOG, false));
  }
}

void READ_STORE_EXPORT_OPTIONS(std::string_view section, StoreExportOptions& o) {
  o.DOSSIER = host::GETINI(section, "dossier", "", kIniFile);
  o.ENJOUR = std::atoi(host::GETINI(section, "ENJour", "10", kIniFile).c_str());
  o.ESELMAG = static_cast<uint8_t>(std::atoi(host::GETINI(section, "ESelMag", "0", kIniFile).c_str()));
  o.SMAG = host::GETINI(section, "SMag", "", kIniFile);
  o.MAPPMAG = host::GETINI(section, "MappMag", "", kIniFile);
  if (o.ESELMAG == 0) std::fill(o.TMAG, o.TMAG + kStoreSelectionSize, 1);
  else REMPLIRTABLEAU(o.SMAG, o.TMAG);
}

void WRITE_STORE_EXPORT_OPTIONS(std::string_view section, StoreExportOptions& o) {
  ARRAYTOSTRING(o.SMAG, o.TMAG);
  host::PUTINI(section, "dossier", o.DOSSIER.clipped(), kIniFile);
  host::PUTINI(section, "ENJour", std::to_string(o.ENJOUR), kIniFile);
  host::PUTINI(section, "ESelMag", std::to_string(o.ESELMAG), kIniFile);
  host::PUTINI(section, "SMag", o.SMAG, kIniFile);
  host::PUTINI(section, "MappMag", o.MAPPMAG, kIniFile);
}

void FOR_SELECTED_STORES(StoreExportOptions& o, const std::function<void(uint16_t CODE_MAG)>& EXPORT_STORE) {
  using namespace host;
  if (o.ESELMAG == 0) std::fill(o.TMAG, o.TMAG + kStoreSelectionSize, 1);
  MAGASIN.set(MAG_K_CODE_MAG);
  for (MAGASIN.next(); ERRORCODE() == 0; MAGASIN.next()) {
    bool selected = MAG.CODE_MAG < kStoreSelectionSize ? o.TMAG[MAG.CODE_MAG] != 0 : o.ESELMAG == 0;
    if (!selected) continue;
    // The export reads MAGASIN too: the walk goes on from this store afterwards.
    Position at = MAGASIN.position(MAG_K_CODE_MAG);
    EXPORT_STORE(MAG.CODE_MAG);
    MAGASIN.reset(MAG_K_CODE_MAG, at);
    MAGASIN.next();
  }
}

}  // namespace plugin
