// REMPLIRTABLEAU and ARRAYTOSTRING, the store selection string, and the count of the
// stores it selects.
#include "plugin/store_selection.h"

#include "host/base/cp1252.h"

namespace plugin {

void REMPLIRTABLEAU(std::string_view PCHAINE, uint8_t* TMAG) {
  for (int i = 0; i < kStoreSelectionSize; ++i) TMAG[i] = 0;
  for (int i = 0; i < kStoreSelectionSize && i < int(PCHAINE.size()); ++i)
    if (PCHAINE[i] == '1') TMAG[i] = 1;
}

void ARRAYTOSTRING(std::string& CHAINE, const uint8_t* TMAG) {
  CHAINE.assign(kStoreSelectionSize, ' ');
  for (int i = 0; i < kStoreSelectionSize; ++i) CHAINE[i] = TMAG[i] == 0 ? '0' : '1';
}

}  // namespace plugin

namespace plugin {

std::string selected_stores_text(uint8_t SELM, const uint8_t* TMAG) {
  if (SELM == 0) return "(tous les magasins)";
  int count = 0;
  for (int i = 0; i < kStoreSelectionSize; ++i) count += TMAG[i] != 0;
  if (count == 0) return "(aucun magasin)";
  return "(" + std::to_string(count) +
         (count == 1 ? host::cp(" magasin sélectionné)") : host::cp(" magasins sélectionnés)"));
}

}  // namespace plugin
