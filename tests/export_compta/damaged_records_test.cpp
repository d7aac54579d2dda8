// A damaged page of the records in the middle of an export's walk: the run ends as an
// error, and nothing it wrote is published or recorded. Before, the walk took the read
// error for the end of the data and the run reported success with days lacking lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export_compta/export_process.h"
#include "host/base/dates.h"
#include "host/library/log_library.h"
#include "host/runtime/paths.h"
#include "host/store/record_store.h"
#include "host/store/records.h"
#include "host/window/headless.h"
#include "plugin/procedures.h"
#include "tests/damaged_database.h"
#include "tests/export_compta/sales_day_fixture.h"
#include "tests/other_workstation.h"

namespace plugin {
namespace {

using namespace host;

// Store 12 sold on three days, 40 tickets a day of 5 lines each: DETVTE spans many pages.
std::string three_days_json() {
  std::string days, tickets, lines;
  int line = 0;
  for (int d = 1; d <= 3; ++d) {
    days += std::string(d > 1 ? "," : "") + R"({"NO_ENT": )" + std::to_string(d) + R"(, "DATE_ENT": "2010-06-0)" +
            std::to_string(d) + R"(", "CODE_MAG": 12, "ETAT": 2})";
    for (int t = 1; t <= 40; ++t) {
      int debit = d * 100 + t;
      tickets += std::string(tickets.empty() ? "" : ",") + R"({"NO_DEBIT": )" + std::to_string(debit) +
                 R"(, "NO_ENT": )" + std::to_string(d) + R"(, "CAISSE": 1, "NO_TICKET": )" + std::to_string(t) +
                 R"(, "TYPE_REG1": "ESP", "MONTANT1": "10.00", "LIB": "Ticket"})";
      for (int l = 0; l < 5; ++l)
        lines += std::string(lines.empty() ? "" : ",") + R"({"NO_DETVTE": )" + std::to_string(++line) +
                 R"(, "NO_DEBIT": )" + std::to_string(debit) +
                 R"(, "QTE": 1, "PV": "2.00", "PVT": "2.00", "CODE_EAN": 3612345678901, "CODE_RFS": "12",)"
                 R"( "HEURE": "10:00:00", "LIB": "Label of a line 1234"})";
    }
  }
  return R"({"ENTVTE": [)" + days + R"(], "DEBIT": [)" + tickets + R"(], "DETVTE": [)" + lines +
         R"(], "MAGASIN": [{"CODE_MAG": 12, "NOM": "Derby", "VILLE": "Lyon"}]})";
}

class DamagedRecords : public testing_support::TempOffice {
 protected:
  void SetUp() override {
    TempOffice::SetUp();
    // The damage is to SQLite's own file; a server's disk is the server's to check.
    if (testing_support::on_postgresql()) GTEST_SKIP() << "damages zabowin.db";
    testing_support::load_json(three_days_json());
    testing_support::damage_middle_of("DETVTE");
    install_headless();
    log_ = LOGBOTNAMEFILE();
    setenv("ZABOWIN_NOW", "2010-06-04T15:30:12", 1);
  }
  void TearDown() override {
    unsetenv("ZABOWIN_NOW");
    TempOffice::TearDown();
  }
  std::string log() { return read_file(native_path(log_)); }
  // The export files in the folder, temporary ones included.
  std::vector<std::string> files_written() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      std::string name = e.path().filename().string();
      if (name.rfind("zabowin.", 0) != 0 && name != "LOG") names.push_back(name);
    }
    return names;
  }
  int32_t day(const char* iso) { return *parse_date(iso); }
  std::string log_;
};

TEST_F(DamagedRecords, TheAccountingExportFailsAndRecordsNothing) {
  testing_support::open_export_files();
  uint8_t error = 0;
  EXPORTVTE(day("2010-06-01"), day("2010-06-03"), nullptr, 0, 0, "VTE.CSV", error, 1);
  EXPECT_EQ(error, 1);
  EXPECT_TRUE(files_written().empty());
  EXPECT_EQ(CONTROLEXPORT.records(), 0);
  std::string text = log();
  EXPECT_NE(text.find("Erreur de lecture de la journée : "), std::string::npos) << text;
  EXPECT_NE(text.find("malformed"), std::string::npos) << text;
  testing_support::close_export_files();
}

TEST_F(DamagedRecords, TheStoreExportsFailAndPublishNothing) {
  uint8_t error = 0;
  EXPORTVENTE(day("2010-06-03"), 3, 12, error, "", "12\t12");
  EXPECT_EQ(error, 1);
  error = 0;
  EXPORTVENTESPORT2000(day("2010-06-03"), 3, 12, error, "", "12\t12", "F1", "S2K");
  EXPECT_EQ(error, 1);
  EXPECT_EQ(files_written(), std::vector<std::string>{});
  std::string text = log();
  size_t first = text.find("Erreur de lecture du fichier DETVTE : ");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("Erreur de lecture du fichier DETVTE : ", first + 1), std::string::npos) << text;
}

// The export window's list of days: a day whose lines cannot be read gets no state, and
// the window says which file failed and why (once, not for every such day).
TEST_F(DamagedRecords, TheExportWindowSaysWhichFileItCannotRead) {
  testing_support::load_json(R"({"CONTROLEXPORT": [{"NO_ENT": 1}, {"NO_ENT": 2}, {"NO_ENT": 3}]})");
  HeadlessBackend& h = install_headless();
  h.set_list_height(0);
  ASSERT_TRUE(h.add_script_text("close\n"));
  EXPORTVTEW();
  ASSERT_EQ(h.messages().size(), 1u);
  EXPECT_EQ(h.messages()[0].text.rfind("Erreur de lecture du fichier DETVTE : ", 0), 0u) << h.messages()[0].text;
  EXPECT_NE(h.messages()[0].text.find("malformed"), std::string::npos) << h.messages()[0].text;
}

}  // namespace
}  // namespace plugin
