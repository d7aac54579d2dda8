// The import window, and a round trip through the interchange file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host/base/dates.h"
#include "host/base/globals.h"
#include "host/runtime/ini.h"
#include "host/runtime/paths.h"
#include "host/runtime/threads.h"
#include "host/store/record_json.h"
#include "host/store/record_store.h"
#include "host/window/headless.h"
#include "plugin/procedures.h"
#include "tests/export_compta/sales_day_fixture.h"

namespace plugin {
namespace {

using namespace host;
using json = nlohmann::json;

// Relative to the current folder: the window's options are written here under kSection, and the
// checks read them back with GETINI.
constexpr const char* kIni = "./zabowin.ini";
constexpr const char* kSection = "ImportationDesVentes";

class ImportWindow : public testing_support::TempOffice {
 protected:
  // Two sub-families, so ACC and DEF pass the window's check; sales.txt holds one ticket with no
  // detail line (last column 0), so importing it logs one ticket and no detail lines.
  void SetUp() override {
    TempOffice::SetUp();
    testing_support::load_json(R"({"SOUS_FAMILLE": [{"CODE_RFS": "ACC"}, {"CODE_RFS": "DEF"}]})");
    std::ofstream("sales.txt") << "04/06/2010;12;1;1;0;0;ESP;0;;0;;0;;0;0;0;0;0;0;;0;0;00:00:00;;;0\r\n";
  }
  void TearDown() override {
    // Waits for threads the window started before the office fixture is torn down.
    join_started_threads();
    TempOffice::TearDown();
  }
  // Runs the window once against a headless script and returns the texts of the messages it
  // showed, in UTF-8; a script step the backend could not play fails the test.
  std::vector<std::string> session(const std::string& script) {
    HeadlessBackend& h = install_headless();
    EXPECT_TRUE(h.add_script_text(script));
    IMPORTATIONDESVENTES();
    join_started_threads();
    // The first problem is read only when the expectation fails, since gtest evaluates the
    // streamed message only then, so an empty list is never indexed.
    EXPECT_TRUE(h.problems().empty()) << h.problems()[0];
    std::vector<std::string> shown;
    for (const auto& m : h.messages()) shown.push_back(to_utf8(m.text));
    return shown;
  }
};

TEST_F(ImportWindow, ChecksThenImportsAndKeepsItsOptions) {
  // Defaults: no sub-family, stock kept, the rest unticked; both checks refuse.
  EXPECT_EQ(session("press OKBUTTON\ntype CODE_RFS DEF\ntype NFICHIER nothing.txt\npress OKBUTTON\nclose\n"),
            (std::vector<std::string>{"Erreur sous-famille inexistante", "Erreur sur le nom du fichier à importer"}));
  // The options are saved even though both checks refused, so the typed DEF stays and GestionStock
  // keeps its default 1.
  EXPECT_EQ(GETINI(kSection, "code_rfs", "?", kIni), "DEF");
  EXPECT_EQ(GETINI(kSection, "GestionStock", "?", kIni), "1");
  EXPECT_EQ(GETINI(kSection, "ConserRFS", "?", kIni), "0");
  EXPECT_EQ(GETINI(kSection, "MajAuto", "?", kIni), "0");
  EXPECT_EQ(GETINI(kSection, "igencod", "?", kIni), "0");
  // Nothing was imported, so no log was written.
  EXPECT_TRUE(list_folder("LOG/*.*").empty());
  // F3 on the sub-family opens the lookup; two imports, two logs.
  session(
      "key CODE_RFS F3\npick LIST =ACC\npress SELECTBUTTON\ntick CONSERRFS\nset NFICHIER sales.txt\n"
      "press OKBUTTON\npress OKBUTTON\nclose\n");
  // ACC comes from the F3 lookup and the SELECTBUTTON press, not from typing.
  EXPECT_EQ(GETINI(kSection, "code_rfs", "?", kIni), "ACC");
  EXPECT_EQ(GETINI(kSection, "ConserRFS", "?", kIni), "1");
  std::vector<FolderEntry> logs = list_folder("LOG/*O.INF");
  // Each of the two OK presses imported sales.txt once and left its own log.
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(read_file("LOG/" + logs[0].name),
            "Exporation vers Aquitem\nImportation de : sales.txt\nBilan : 1 journées ajoutées ; débits : 1 ajoutés, 0 "
            "modifiés, 0 supprimés ; détails vente : 0 ajoutés, 0 modifiés, 0 supprimés ; articles : 0 compteurs de "
            "stock modifiés\nFin du traitement : OK\n");
}

// A store's sales exported by the interchange export and imported into another office
// that knows the same articles come back field by field.
TEST(ImportRoundTrip, ExportedSalesComeBackTheSame) {
  // The process id keeps parallel runs out of each other's folders.
  std::string base =
      (std::filesystem::temp_directory_path() / ("zabo-roundtrip-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(base + "/from");
  std::filesystem::create_directories(base + "/to");
  std::filesystem::path previous = std::filesystem::current_path();
  // Every record file and the store are closed before changing folder, so the next use opens the
  // storage of the office entered.
  auto enter = [&](const char* office) {
    for (RecordFile* f : RecordFile::all()) f->close();
    RecordStore::close();
    std::filesystem::current_path(base + "/" + office);
  };
  enter("from");
  install_headless();
  testing_support::load_json(testing_support::kSalesDayJson);
  // The reference files both offices share.
  testing_support::load_json(R"({"SOUS_FAMILLE": [{"CODE_RFS": "12"}, {"CODE_RFS": "DEF"}],
                                 "MODELE": [{"NO_MODELE": 7, "CODE_RFS": "12"}],
                                 "CRITMOD": [{"NO_CRITMOD": 1001, "NO_MODELE": 7}]})");
  // The reference records of the first office are copied, so the second one resolves the same bar
  // codes and sub-families.
  json reference;
  for (RecordFile* f : {&SOUS_FAMILLE, &MODELE, &CRITMOD, &EANART, &MAGASIN}) {
    use_file(*f);
    reference[f->name()] = dump_records(*f);
    release_file(*f);
  }
  uint8_t error = 0;
  // The export returns a bare file name, which is written in the first office's folder, hence the
  // prefix.
  std::string file = base + "/from/" + EXPORTVENTE(*parse_date("2010-06-05"), 5, 12, error, "", "12\t12");
  ASSERT_EQ(error, 0);
  use_file(DEBIT);
  use_file(DETVTE);
  json tickets = dump_records(DEBIT), lines = dump_records(DETVTE);
  release_file(DEBIT);
  release_file(DETVTE);

  enter("to");
  ASSERT_TRUE(load_records(reference).ok);
  // DEF is the sub-family given to articles the second office cannot resolve.
  IMPORTVENTE(file, "DEF", 1, 0, error, 0, 0);
  EXPECT_EQ(error, 0);
  use_file(DEBIT);
  use_file(DETVTE);
  json tickets2 = dump_records(DEBIT), lines2 = dump_records(DETVTE);
  release_file(DEBIT);
  release_file(DETVTE);
  // The interchange file carries these fields (the numbers of this office are its own);
  // records compared in a common order.
  auto project = [](const json& records, std::vector<const char*> fields) {
    std::vector<std::string> out;
    for (const json& r : records) {
      json kept;
      for (const char* f : fields) kept[f] = r[f];
      out.push_back(kept.dump());
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<const char*> ticket_fields = {"CAISSE",    "NO_TICKET", "CODE_DEB", "RENDU",     "TYPE_REG1",
                                                  "MONTANT1",  "TYPE_REG2", "MONTANT2", "TYPE_REG3", "MONTANT3",
                                                  "TYPE_REG4", "MONTANT4",  "LIB"};
  const std::vector<const char*> line_fields = {"CODE_VEND", "QTE",      "PV",    "PVT", "PA",
                                                "CODE_EAN",  "CODE_RFS", "HEURE", "LIB"};
  EXPECT_EQ(project(tickets2, ticket_fields), project(tickets, ticket_fields));
  // The line whose bar code neither office knows comes back as an unresolved article
  // of the default sub-family.
  for (json& l : lines)
    if (l["CODE_EAN"] == 9999999999999) l["CODE_EAN"] = 0, l["CODE_RFS"] = "DEF";
  EXPECT_EQ(project(lines2, line_fields), project(lines, line_fields));
  // Re-entering closes the second office's files before its folder is removed.
  enter("to");
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace plugin
