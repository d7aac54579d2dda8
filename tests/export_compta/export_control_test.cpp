// The unattended control: never exported days are exported, changed days reported.
#include <gtest/gtest.h>

#include "export_compta/export_process.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/library/log_library.h"
#include "host/runtime/paths.h"
#include "host/window/headless.h"
#include "plugin/procedures.h"
#include "tests/export_compta/sales_day_fixture.h"

namespace plugin {
namespace {

using namespace host;
using testing_support::crlf_lines;

class ExportControl : public testing_support::TempOffice {
 protected:
  void SetUp() override {
    TempOffice::SetUp();
    testing_support::load_json(testing_support::kSalesDayJson);
    // Store 12 also sold on 3 and 10 June, store 15 on 4 June.
    testing_support::load_json(R"({
      "ENTVTE": [{"NO_ENT": 6, "DATE_ENT": "2010-06-03", "CODE_MAG": 12, "ETAT": 2},
                 {"NO_ENT": 7, "DATE_ENT": "2010-06-10", "CODE_MAG": 12, "ETAT": 2},
                 {"NO_ENT": 8, "DATE_ENT": "2010-06-04", "CODE_MAG": 15, "ETAT": 2}],
      "DEBIT": [{"NO_DEBIT": 60, "NO_ENT": 6, "CAISSE": 1, "NO_TICKET": 1, "TYPE_REG1": "ESP", "MONTANT1": "6.00"},
                {"NO_DEBIT": 70, "NO_ENT": 7, "CAISSE": 1, "NO_TICKET": 1, "TYPE_REG1": "ESP", "MONTANT1": "7.00"},
                {"NO_DEBIT": 80, "NO_ENT": 8, "CAISSE": 1, "NO_TICKET": 1, "TYPE_REG1": "ESP", "MONTANT1": "8.00"}]
    })");
    headless_ = &install_headless();
    log_ = LOGBOTNAMEFILE();
  }
  // Exports 4 and 5 June of store 12 into "first.csv", as the window would.
  void export_first_days() {
    testing_support::open_export_files();
    uint8_t tmag[1000] = {}, error = 0;
    tmag[12] = 1;
    EXPORTVTE(*parse_date("2010-06-04"), *parse_date("2010-06-05"), tmag, 1, 0, "first.csv", error, 1);
    testing_support::close_export_files();
  }
  // The lines the days' E lines of a file, in order.
  std::vector<std::string> day_headers(const std::string& file) {
    std::vector<std::string> out;
    for (const std::string& l : crlf_lines(read_file(file)))
      if (l[0] == 'E') out.push_back(l);
    return out;
  }
  std::string log() { return read_file(native_path(log_)); }
  int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  HeadlessBackend* headless_ = nullptr;
  std::string log_;
};

TEST_F(ExportControl, ExportsTheRangeOfNeverExportedDaysAndOnlyReportsChangedOnes) {
  export_first_days();
  // 5 June is changed after its export.
  use_file(DEBIT);
  DEB.NO_DEBIT = 20;
  DEBIT.get(DEB_K_NO_DEB);
  DEB.NO_TICKET = 2;
  DEBIT.put();
  release_file(DEBIT);

  uint8_t tmag[1000] = {};
  tmag[12] = 1;
  tmag[15] = 2;  // only the value 1 selects
  uint8_t error = 0;
  CONTROLEXPORTVTE(error, tmag, 1, "control.csv   ");
  EXPECT_EQ(error, 1);
  // The range runs from 3 to 10 June; the days exported before are skipped, the changed
  // one included.
  EXPECT_EQ(day_headers("control.csv"), (std::vector<std::string>{"E;20100603;012", "E;20100610;012"}));
  std::string text = log();
  EXPECT_EQ(count(text,
                  "Attention : La jounée du 05/06/2010 du magasin : 12 a été modifié. Mais elle n'est pas "
                  "ré-exportée.\n"),
            1);
  EXPECT_EQ(count(text, "Attention"), 1);
  EXPECT_EQ(count(text, "Exportation des ventes du 03/06/2010 au 10/06/2010 dans le fichier control.csv\n"), 1);
  EXPECT_TRUE(headless_->messages().empty());

  // A second control finds nothing new to export and reports the changed day again.
  error = 0;
  CONTROLEXPORTVTE(error, tmag, 1, "again.csv");
  EXPECT_EQ(error, 1);
  EXPECT_FALSE(file_exists("again.csv"));
  text = log();
  EXPECT_EQ(count(text, "Attention"), 2);
  EXPECT_EQ(text.substr(text.size() - 25), "Aucune vente à exporter\n");
}

TEST_F(ExportControl, WithoutSelectionEveryStoreIsControlled) {
  uint8_t tmag[1000] = {};  // ignored
  uint8_t error = 0;
  CONTROLEXPORTVTE(error, tmag, 0, "all.csv");
  EXPECT_EQ(error, 0);
  EXPECT_EQ(day_headers("all.csv"), (std::vector<std::string>{"E;20100603;012", "E;20100604;012", "E;20100605;012",
                                                              "E;20100610;012", "E;20100604;015"}));
  // Everything exported and unchanged: nothing to do, the flag keeps its value.
  error = 1;
  CONTROLEXPORTVTE(error, tmag, 0, "none.csv");
  EXPECT_EQ(error, 1);
  EXPECT_FALSE(file_exists("none.csv"));
  EXPECT_EQ(count(log(), "Aucune vente à exporter"), 1);
  use_file(CONTROLEXPORT);
  EXPECT_EQ(CONTROLEXPORT.records(), 5);
  release_file(CONTROLEXPORT);
}

}  // namespace
}  // namespace plugin
