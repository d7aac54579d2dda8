#include <gtest/gtest.h>

#include "host/base/error_state.h"
#include "host/base/globals.h"
#include "host/library/data_library.h"
#include "host/library/sales_update.h"
#include "host/store/record_json.h"
#include "host/store/records.h"
#include "host/window/headless.h"
#include "tests/other_workstation.h"
#include "tests/temp_office.h"

namespace host {
namespace {

using Libraries = testing_support::TempOffice;

TEST_F(Libraries, ArticleBarCodes) {
  EXPECT_EQ(ean13_check_digit("400638133393"), 1);  // 4006381333931 is a valid EAN-13
  EXPECT_EQ(EANZABO(1001, 3), "2000001001035");
  EXPECT_EQ(EANZABO(1001, 3).size(), 13u);
  ASSERT_TRUE(load_records(nlohmann::json::parse(R"({"EANART": [
      {"EAN13": 2000001001035, "NO_CRITMOD": 1001, "TAILLE": 3},
      {"EAN13": 3612345678901, "NO_CRITMOD": 1001, "TAILLE": 3},
      {"EAN13": 3600000000001, "NO_CRITMOD": 1001, "TAILLE": 4}]})"))
                  .ok);
  EXPECT_EQ(GENCODZABO(1001, 3), "3612345678901");
  EXPECT_EQ(GENCODZABO(1001, 4), "3600000000001");
  EXPECT_EQ(GENCODZABO(1002, 1), EANZABO(1002, 1));  // no supplier code: the internal one
  // The caller's EANART buffer and its use counter are as they were.
  E_ART.EAN13.units = 77;
  GENCODZABO(1001, 3);
  EXPECT_EQ(E_ART.EAN13.units, 77);
  EXPECT_EQ(EANART.uses(), 0);
}

TEST_F(Libraries, UseCountersOpenOnceAndCloseOnce) {
  EXPECT_TRUE(use_file(MAGASIN));  // opens
  EXPECT_FALSE(use_file(MAGASIN));
  {
    FilesInUse run({&MAGASIN, &DEBIT});
    EXPECT_EQ(MAGASIN.uses(), 3);
    EXPECT_TRUE(DEBIT.is_open());
  }  // every way out releases them
  EXPECT_EQ(MAGASIN.uses(), 2);
  EXPECT_FALSE(DEBIT.is_open());
  EXPECT_FALSE(release_file(MAGASIN));
  EXPECT_TRUE(release_file(MAGASIN));  // closes
  EXPECT_FALSE(MAGASIN.is_open());
  EXPECT_FALSE(release_file(MAGASIN));  // nothing to release
}

TEST_F(Libraries, SalesUpdateCountsUncountedLinesOnce) {
  ASSERT_TRUE(load_records(nlohmann::json::parse(R"({
    "ENTVTE": [{"NO_ENT": 1, "DATE_ENT": "2010-06-04", "CODE_MAG": 12, "ETAT": 1},
               {"NO_ENT": 2, "DATE_ENT": "2010-06-04", "CODE_MAG": 13, "ETAT": 1}],
    "DEBIT": [{"NO_ENT": 1, "NO_DEBIT": 10}, {"NO_ENT": 2, "NO_DEBIT": 20}],
    "DETVTE": [{"NO_DEBIT": 10, "NO_CRITMOD": 1001, "TAILLE": 3, "QTE": 2, "PV": "10", "PVT": "18", "DATE_VTE": "2010-06-04", "NO_DETVTE": 1},
               {"NO_DEBIT": 10, "NO_CRITMOD": 1001, "TAILLE": 3, "QTE": -5, "PV": "10", "PVT": "-50", "NO_DETVTE": 2},
               {"NO_DEBIT": 10, "NO_CRITMOD": 1001, "TAILLE": 3, "QTE": 4, "MAJ": 2, "NO_DETVTE": 3},
               {"NO_DEBIT": 20, "NO_CRITMOD": 1001, "TAILLE": 3, "QTE": 1, "NO_DETVTE": 4}]
  })"))
                  .ok);
  EXPECT_EQ(P_MJ_VTE(76495, 76495, 12, 12, 0, 99, 0), 2);
  EXPECT_EQ(P_MJ_VTE(76495, 76495, 12, 12, 0, 99, 0), 0);  // already counted
  auto articles = dump_records(ARTICLE);
  ASSERT_EQ(articles.size(), 1u);
  EXPECT_EQ(articles[0]["CODE_MAG"], 12);
  EXPECT_EQ(articles[0]["QTE_VENDUE"], 0);  // 2 sold, 5 returned: never below 0
  EXPECT_EQ(articles[0]["QTE_REMISE"], 2);
  EXPECT_EQ(articles[0]["DATE_DER_VTE"], "2010-06-04");
  auto days = dump_records(ENTVTE);
  EXPECT_EQ(days[0]["ETAT"], 2);
  EXPECT_EQ(days[1]["ETAT"], 1);  // store 13 was outside the range
}

TEST_F(Libraries, SalesUpdateOnALockedHeadOfficeFailsAndChangesNothing) {
  ASSERT_TRUE(load_records(nlohmann::json::parse(R"({
    "ENTVTE": [{"NO_ENT": 1, "DATE_ENT": "2010-06-04", "CODE_MAG": 12, "ETAT": 1}],
    "DEBIT": [{"NO_ENT": 1, "NO_DEBIT": 10}],
    "DETVTE": [{"NO_DEBIT": 10, "NO_CRITMOD": 1001, "TAILLE": 3, "QTE": 2, "NO_DETVTE": 1}],
    "ARTICLE": []
  })"))
                  .ok);
  // Another workstation holds the head office for writing past the update's time-out.
  testing_support::OtherWorkstation other;
  ASSERT_TRUE(other.hold_for_writing());
  EntvteRecord mine{};
  mine.NO_ENT = 77;
  EV = mine;
  EXPECT_EQ(P_MJ_VTE(76495, 76495, 12, 12, 0, 99, 0), -1);
  EXPECT_EQ(ERRORCODE(), kFileLocked);
  EXPECT_EQ(EV.NO_ENT, 77u);  // the caller's buffer is as it was
  other.release();
  EXPECT_EQ(dump_records(ENTVTE)[0]["ETAT"], 1);
  EXPECT_EQ(dump_records(DETVTE)[0]["MAJ"], 0);
  EXPECT_EQ(dump_records(ARTICLE).size(), 0u);
}

TEST_F(Libraries, StoreSelectionAndSubFamilyLookupWindows) {
  ASSERT_TRUE(load_records(nlohmann::json::parse(R"({
    "MAGASIN": [{"CODE_MAG": 5, "NOM": "Zabo Agen"}, {"CODE_MAG": 12, "NOM": "Zabo Pau"}, {"CODE_MAG": 999}, {"CODE_MAG": 1000}],
    "SOUS_FAMILLE": [{"CODE_RFS": "ACC", "LIBELLE": "Accessoires"}, {"CODE_RFS": "CHA"}, {"CODE_RFS": "TEX"}]
  })"))
                  .ok);
  HeadlessBackend& h = install_headless();
  h.add_script_text("press NONE\npick LIST =12\npress TOGGLE\npick LIST =999\nkey LIST Space\npress OKBUTTON\n");
  uint8_t tmag[1000] = {};
  tmag[5 + 1] = 1;  // store 6 is not in MAGASIN: "none" clears it too
  tmag[5] = 1;
  L_SEL_MAG(tmag);
  EXPECT_EQ(tmag[5], 0);
  EXPECT_EQ(tmag[6], 0);
  EXPECT_EQ(tmag[12], 1);
  EXPECT_EQ(tmag[999], 1);
  EXPECT_EQ(h.list_rows("L_SEL_MAG", "LIST").size(), 3u);  // store 1000 has no element
  // Ticking one store leaves the others' elements, listed or not, as they were.
  tmag[6] = 1;
  h.add_script_text("pick LIST =5\npress TOGGLE\npress OKBUTTON\n");
  L_SEL_MAG(tmag);
  EXPECT_EQ(tmag[5], 1);
  EXPECT_EQ(tmag[6], 1);

  h.add_script_text("tick ... \n");  // not a control: reported, then the window closes
  uint8_t before[1000];
  std::copy(tmag, tmag + 1000, before);
  h.add_script_text("press CANCELBUTTON\n");
  L_SEL_MAG(tmag);
  EXPECT_TRUE(std::equal(tmag, tmag + 1000, before));

  RFS.CODE_RFS = "B";
  GlobalRequest = kSelectRecord;
  h.add_script_text("press SELECTBUTTON\n");  // the list starts at the first code not below "B"
  LS_RFS();
  EXPECT_EQ(GlobalResponse, kRequestCompleted);
  EXPECT_EQ(RFS.CODE_RFS.clipped(), "CHA");
  h.add_script_text("pick LIST =TEX\npress CANCELBUTTON\n");
  LS_RFS();
  EXPECT_EQ(GlobalResponse, kRequestCancelled);
  EXPECT_EQ(SOUS_FAMILLE.uses(), 0);
}

}  // namespace
}  // namespace host
