/*
 * Builds the text shown beside a store-selection tick. With a selection, it opens MAGASIN, walks
 * it in store-code order, counts the stores whose TMAG element is set, and chooses the empty,
 * singular or plural wording from that count.
 */
#include "plugin/store_count.h"

#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/store/records.h"
#include "plugin/store_selection.h"

namespace plugin {
namespace {

int selected_store_count(const uint8_t* TMAG) {
  using namespace host;
  int count = 0;
  use_file(MAGASIN);
  MAGASIN.set(MAG_K_CODE_MAG);
  // Any nonzero ERRORCODE ends the count, a read error as much as the end of the file.
  for (MAGASIN.next(); ERRORCODE() == 0; MAGASIN.next())
    if (MAG.CODE_MAG < kStoreSelectionSize && TMAG[MAG.CODE_MAG] != 0) ++count;
  release_file(MAGASIN);
  return count;
}

}  // namespace

std::string selected_stores_text(uint8_t SELM, const uint8_t* TMAG) {
  if (SELM == 0) return "(tous les magasins)";
  int count = selected_store_count(TMAG);
  if (count == 0) return "(aucun magasin)";
  return "(" + std::to_string(count) +
         (count == 1 ? host::cp(" magasin sélectionné)") : host::cp(" magasins sélectionnés)"));
}

}  // namespace plugin
