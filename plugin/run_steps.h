// Steps the export and import windows share around their runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/text.h"
#include "plugin/store_selection.h"

namespace plugin {

// Empties the folder "Temp" under the current folder: every ordinary file is removed; a
// file that cannot be removed is shown in a message box with the reason, and the next
// one follows.
void EMPTY_TEMP_FOLDER();

// Ends a run's log: "Fin du traitement : Avec des erreurs" when MYERROR is not 0 (then
// the log is renamed "...E.INF" and REGARDER_ERREUR starts on a thread of its own),
// otherwise "Fin du traitement : OK" and "...O.INF".
void END_RUN_LOG(const std::string& NOMFILELOG, uint8_t MYERROR);

// The options the two store-export windows (interchange and DXR) keep in their INI
// sections: "dossier", "ENJour" (10), "ESelMag" (0), "SMag", "MappMag".
struct StoreExportOptions {
  host::Text<255> DOSSIER;
  int32_t ENJOUR = 10;
  uint8_t ESELMAG = 0;
  uint8_t TMAG[kStoreSelectionSize] = {};
  std::string SMAG;
  std::string MAPPMAG;
};
// Reads the options; TMAG is every store when ESELMAG is 0, else the saved selection.
void READ_STORE_EXPORT_OPTIONS(std::string_view section, StoreExportOptions& o);
// Writes them back (SMAG from TMAG).
void WRITE_STORE_EXPORT_OPTIONS(std::string_view section, StoreExportOptions& o);
// Calls EXPORT_STORE for every store of MAGASIN (opened by the caller) selected in TMAG,
// in store-code order; every store when ESELMAG is 0 (TMAG is filled again then). Stores
// of code 1000 or more lie outside the selection: they count only when every store does.
void FOR_SELECTED_STORES(StoreExportOptions& o, const std::function<void(uint16_t CODE_MAG)>& EXPORT_STORE);

}  // namespace plugin
