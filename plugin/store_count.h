// What a window shows beside its store-selection tick: how many stores the tick takes.
#pragma once

#include <cstdint>
#include <string>

namespace plugin {

// "(tous les magasins)" without a selection (SELM 0); else the stores of MAGASIN whose
// element of TMAG is not 0: "(aucun magasin)", "(1 magasin sélectionné)", "(5 magasins
// sélectionnés)". An element of a store that MAGASIN does not hold counts for nothing: a
// selection keeps 1,000 elements, and ticking every store leaves them all at 1.
std::string selected_stores_text(uint8_t SELM, const uint8_t* TMAG);

}  // namespace plugin
