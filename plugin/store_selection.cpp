// REMPLIRTABLEAU and ARRAYTOSTRING, the store selection string.
#include "plugin/store_selection.h"

namespace plugin {

void REMPLIRTABLEAU(std::string_view PCHAINE, uint8_t* TMAG) {
  for (int i = 0; i < kStoreSelectionSize; ++i) TMAG[i] = 0;
  // Characters past the 1,000th are ignored, and any character but "1" leaves its element at 0.
  for (int i = 0; i < kStoreSelectionSize && i < int(PCHAINE.size()); ++i)
    if (PCHAINE[i] == '1') TMAG[i] = 1;
}

void ARRAYTOSTRING(std::string& CHAINE, const uint8_t* TMAG) {
  // The assign sizes the string first, so every index written below exists.
  CHAINE.assign(kStoreSelectionSize, ' ');
  for (int i = 0; i < kStoreSelectionSize; ++i) CHAINE[i] = TMAG[i] == 0 ? '0' : '1';
}

}  // namespace plugin
