// The interchange export window, driven headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/library/log_library.h"
#include "host/runtime/ini.h"
#include "host/runtime/paths.h"
#include "host/runtime/threads.h"
#include "host/window/headless.h"
#include "plugin/procedures.h"
#include "tests/export_compta/sales_day_fixture.h"

namespace plugin {
namespace {

using namespace host;

constexpr const char* kIni = "./zabowin.ini";
constexpr const char* kSection = "GenerationDesFichier";

class InterchangeWindow : public testing_support::TempOffice {
 protected:
  void SetUp() override {
    TempOffice::SetUp();
    testing_support::load_json(testing_support::kSalesDayJson);  // stores 12 and 15, days of store 12
    setenv("ZABOWIN_NOW", "2010-06-05T18:00:00", 1);
  }
  void TearDown() override {
    join_started_threads();
    unsetenv("ZABOWIN_NOW");
    TempOffice::TearDown();
  }
  void session(const std::string& script) {
    HeadlessBackend& h = install_headless();
    ASSERT_TRUE(h.add_script_text(script));
    GENERATIONDESFICHIER();
    join_started_threads();
    EXPECT_TRUE(h.problems().empty()) << h.problems()[0];
  }
  // The lines of the only run log ending with `suffix`.
  std::string run_log(const std::string& suffix) {
    for (const FolderEntry& e : list_folder("LOG/*.*"))
      if (e.name.size() > suffix.size() && e.name.compare(e.name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return read_file("LOG/" + e.name);
    return "(no log ending with " + suffix + ")";
  }
};

TEST_F(InterchangeWindow, DefaultsRunEveryStoreAndKeepOptions) {
  std::filesystem::create_directories("Temp");
  std::ofstream("Temp/old.txt") << "left over";
  // Defaults: today, 10 days, every store, the current folder, an empty mapping; the
  // mapping is typed in, store 15 stays unmapped.
  session(
      "press BUTTON4\ntype EDIT 12\nkey EDIT Tab\ntype EDIT 112\nkey EDIT Tab\npress OKBUTTON\n"
      "press OKBUTTON\nclose\n");
  EXPECT_FALSE(file_exists("Temp/old.txt"));
  EXPECT_TRUE(file_exists("VTEN0011220100605180000.txt"));
  EXPECT_EQ(run_log("E.INF"),
            "Exportation des ventes\nErreur de paramètre sur magasin 15\nFin du traitement : Avec des erreurs\n");
  EXPECT_EQ(GETINI(kSection, "ENJour", "?", kIni), "10");
  EXPECT_EQ(GETINI(kSection, "ESelMag", "?", kIni), "0");
  EXPECT_EQ(GETINI(kSection, "SMag", "?", kIni), std::string(1000, '1'));
  EXPECT_EQ(GETINI(kSection, "MappMag", "?", kIni), "12\t112");
  EXPECT_EQ(GETINI(kSection, "dossier", "?", kIni), "");
}

// A store export whose log cannot take its first line writes no file; one whose log
// loses a line later ends with errors.
TEST_F(InterchangeWindow, ARunWithoutItsWholeLogIsAnError) {
  PUTINI(kSection, "MappMag", "12\t112\t15\t115", kIni);
  const char* script = "press OKBUTTON\nclose\n";
  limit_log_writes_for_tests(0);
  session(script);
  limit_log_writes_for_tests(-1);
  EXPECT_FALSE(file_exists("VTEN0011220100605180000.txt"));
  EXPECT_TRUE(list_folder("LOG/*.*").empty());

  limit_log_writes_for_tests(30);
  session(script);
  limit_log_writes_for_tests(-1);
  EXPECT_TRUE(file_exists("VTEN0011220100605180000.txt"));
  EXPECT_EQ(run_log("E.INF"), "Exportation des ventes\n");
}

TEST_F(InterchangeWindow, SelectedStoresAndSavedOptions) {
  std::filesystem::create_directories("out");
  PUTINI(kSection, "ENJour", "1", kIni);
  PUTINI(kSection, "MappMag", "12\t112\t15\t115", kIni);
  PUTINI(kSection, "dossier", "out", kIni);
  // Only store 15 (no sales): no file, a run without errors.
  session("tick ESELMAG\npress NONE\npick LIST =15\npress TOGGLE\npress OKBUTTON\npress OKBUTTON\nclose\n");
  EXPECT_TRUE(list_folder("out/*.*").empty());
  EXPECT_EQ(run_log("O.INF"), "Exportation des ventes\nFin du traitement : OK\n");
  // "None" in the store window clears every element, listed or not: only store 15 is
  // selected, stores created later are not.
  std::string smag(1000, '0');
  smag[15] = '1';
  EXPECT_EQ(GETINI(kSection, "SMag", "?", kIni), smag);
  EXPECT_EQ(GETINI(kSection, "ESelMag", "?", kIni), "1");
  // The next opening takes the saved selection; the date is today again, set to 4 June
  // here: one day of store 12... which is not selected, so still nothing.
  session("set DATEV 04/06/2010\npress OKBUTTON\nclose\n");
  EXPECT_TRUE(list_folder("out/*.*").empty());
  // Every store again, one day from 5 June: store 12's day of 5 June.
  session("untick ESELMAG\nset DATEV 05/06/2010\npress OKBUTTON\nclose\n");
  std::vector<FolderEntry> files = list_folder("out/*.*");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "VTEN0011220100605180000.txt");
  EXPECT_EQ(read_file("out/" + files[0].name).substr(0, 17), "05/06/2010;00112;");
}

TEST_F(InterchangeWindow, ASavedMappingLongerThanTheEditorHoldsIsNeverCut) {
  // 1,200 characters of other stores' pairs, then store 12's: cutting the saved value at
  // 1,000 characters would lose it, or cut its code into another one.
  std::string mapping;
  for (int store = 100; mapping.size() < 1200; ++store)
    mapping += std::to_string(store) + "\t9" + std::to_string(store) + "\t";
  mapping += "12\t4567";
  ASSERT_TRUE(PUTINI(kSection, "MappMag", mapping, kIni));
  session("press OKBUTTON\nclose\n");
  EXPECT_TRUE(file_exists("VTEN0456720100605180000.txt"));
  EXPECT_EQ(GETINI(kSection, "MappMag", "", kIni), mapping);
}

}  // namespace
}  // namespace plugin
