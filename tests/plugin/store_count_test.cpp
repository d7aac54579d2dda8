// The text beside a store-selection tick counts the stores of MAGASIN it takes.
#include "plugin/store_count.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/base/cp1252.h"
#include "plugin/store_selection.h"
#include "tests/export_compta/sales_day_fixture.h"

namespace plugin {
namespace {

using StoreCount = testing_support::TempOffice;

TEST_F(StoreCount, CountsTheSelectedStoresOfMagasin) {
  // Five stores, and one beyond the selection's 1,000 elements.
  testing_support::load_json(R"({"MAGASIN": [{"CODE_MAG": 0}, {"CODE_MAG": 12}, {"CODE_MAG": 15},
      {"CODE_MAG": 40}, {"CODE_MAG": 999}, {"CODE_MAG": 1200}]})");
  const struct {
    uint8_t SELM;
    std::string ticked;  // "all", "none" or the codes ticked
    const char* text;
  } cases[] = {
      {0, "none", "(tous les magasins)"},
      {1, "all", "(5 magasins sélectionnés)"},  // every element at 1, as ticking every store leaves it
      {1, "none", "(aucun magasin)"},
      {1, "15", "(1 magasin sélectionné)"},
      {1, "0 999", "(2 magasins sélectionnés)"},
      {1, "3 500", "(aucun magasin)"},  // stores MAGASIN does not hold
  };
  for (const auto& c : cases) {
    uint8_t tmag[kStoreSelectionSize] = {};
    if (c.ticked == "all") std::fill(tmag, tmag + kStoreSelectionSize, 1);
    if (c.ticked != "all" && c.ticked != "none") {
      std::istringstream codes(c.ticked);
      for (int code; codes >> code;) tmag[code] = 1;
    }
    EXPECT_EQ(host::to_utf8(selected_stores_text(c.SELM, tmag)), c.text) << c.ticked;
  }
}

}  // namespace
}  // namespace plugin
