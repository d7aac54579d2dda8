/*
 * Tests of EXPORTVTE, the accounting sales export, against a temporary office loaded with the
 * shared sales-day fixture plus an incomplete (ETAT 1) day of store 15 on 4 June. Each test calls
 * EXPORTVTE with a date range, a store table, a selection flag, a skip flag, a file name, the
 * error flag and an AUTO flag. It then checks the error flag, the CRLF lines of the file, the
 * count of CONTROLEXPORT records, the run's log and the messages shown. SetUp opens the export
 * files and installs the headless window before any test calls EXPORTVTE.
 */
#include "export_compta/export_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/base/globals.h"
#include "host/library/log_library.h"
#include "host/runtime/paths.h"
#include "host/window/headless.h"
#include "tests/export_compta/sales_day_fixture.h"

namespace plugin {
namespace {

using namespace host;
using testing_support::crlf_lines;

// The sales days of the fixture plus an incomplete day of store 15 on 4 June.
class ExportProcess : public testing_support::TempOffice {
 protected:
  void SetUp() override {
    TempOffice::SetUp();
    testing_support::load_json(testing_support::kSalesDayJson);
    // This day is in every June range below, so each such run reports it and ends with error 1.
    testing_support::load_json(R"({"ENTVTE": [{"NO_ENT": 3, "DATE_ENT": "2010-06-04", "CODE_MAG": 15, "ETAT": 1}]})");
    testing_support::open_export_files();
    headless_ = &install_headless();
    log_ = LOGBOTNAMEFILE();
  }
  // The lines logged so far (UTF-8).
  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    std::string text = read_file(native_path(log_));
    size_t start = 0, end;
    // Splits on '\n' and drops one trailing '\r', so CRLF and LF logs give the same lines; text
    // after the last newline is not returned.
    while ((end = text.find('\n', start)) != std::string::npos) {
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    // Window texts are converted to UTF-8 so they compare with the accented literals here.
    for (const auto& m : headless_->messages()) out.push_back(to_utf8(m.text));
    return out;
  }
  int32_t day(const char* iso) { return *parse_date(iso); }

  HeadlessBackend* headless_ = nullptr;
  std::string log_;
  // No store ticked; runs pass SELM 0 with it, so the selection is not applied.
  uint8_t none_[1000] = {};
};

TEST_F(ExportProcess, ExportsCompleteDaysByStoreThenDateAndReportsIncompleteOnes) {
  uint8_t error = 0;
  EXPORTVTE(day("2010-06-01"), day("2010-06-30"), none_, 0, 0, "VTE.CSV", error, 0);
  // The file is written, yet the flag is 1 because store 15's incomplete day lies in the range.
  EXPECT_EQ(error, 1);
  EXPECT_EQ(GlobalResponse, kRequestCompleted);
  std::vector<std::string> lines = crlf_lines(read_file("VTE.CSV"));
  std::vector<std::string> expected = testing_support::expected_day_lines();
  // 5 June follows the fixture's 4 June lines: store 12's days in date order, and the incomplete
  // day writes nothing.
  for (const char* l : {"E;20100605;012", "D;01;0000000001;0;;",
                        "A;000001;0000003000;0000003000;3612345678901;2000001001028;12 ;09:15:00", "R;ESP;0000003000",
                        "B;RB ;0000003000"})
    expected.push_back(l);
  EXPECT_EQ(lines, expected);
  // One record per exported day; the incomplete day gets none.
  EXPECT_EQ(CONTROLEXPORT.records(), 2);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "Exportation des ventes du 01/06/2010 au 30/06/2010 dans le fichier VTE.CSV",
                             "Exportation de la journée : 04/06/2010 Magasin : 12",
                             "Exportation de la journée : 05/06/2010 Magasin : 12",
                             "Erreur exportation de la journée : 04/06/2010 Magasin : 15, la mise à jour n'est pas "
                             "complète",
                         }));
  EXPECT_EQ(messages(), std::vector<std::string>{"Exportation terminée dans le fichier VTE.CSV"});
}

TEST_F(ExportProcess, SkipsExportedDaysAndErasesAFileWithoutTickets) {
  uint8_t error = 0;
  EXPORTVTE(day("2010-06-04"), day("2010-06-05"), none_, 0, 0, "first.csv", error, 1);
  ASSERT_TRUE(file_exists("first.csv"));
  error = 0;
  // Already exported days are skipped silently; the incomplete day is reported again.
  EXPORTVTE(day("2010-06-04"), day("2010-06-05"), none_, 0, 1, "second.csv", error, 0);
  // With the skip flag 1 both store 12 days are skipped, so second.csv would hold no ticket and is
  // erased, while the incomplete day still sets the flag.
  EXPECT_EQ(error, 1);
  EXPECT_FALSE(file_exists("second.csv"));
  std::vector<std::string> lines = log_lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Exportation des ventes du 04/06/2010 au 05/06/2010 dans le fichier second.csv");
  EXPECT_EQ(lines[lines.size() - 2],
            "Erreur exportation de la journée : 04/06/2010 Magasin : 15, la mise à jour n'est pas complète");
  EXPECT_EQ(lines.back(), "Aucune données à exporter");
  EXPECT_EQ(messages(), std::vector<std::string>{"Aucune données à exporter"});
  // Without NEPAS the days are written again and their records rewritten.
  EXPORTVTE(day("2010-06-04"), day("2010-06-04"), none_, 0, 0, "third.csv", error, 1);
  EXPECT_EQ(crlf_lines(read_file("third.csv")), testing_support::expected_day_lines());
  // Still 2: the 4 June record is rewritten, not added.
  EXPECT_EQ(CONTROLEXPORT.records(), 2);
}

TEST_F(ExportProcess, StoreSelectionAndRange) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    uint8_t selm;
    int selected_store;  // -1: none ticked
    bool file_kept;
    uint8_t error;
  };
  // Nothing to export, whether from an empty range, a reversed one or no ticked store, erases the
  // file without an error; only the store 15 case fails, since its only day is incomplete.
  const Case cases[] = {
      {"only store 12", "2010-06-01", "2010-06-30", 1, 12, true, 0},
      {"only store 15 (incomplete)", "2010-06-01", "2010-06-30", 1, 15, false, 1},
      {"selection ignored without SELM", "2010-06-05", "2010-06-05", 0, -1, true, 0},
      {"no store ticked", "2010-06-01", "2010-06-30", 1, -1, false, 0},
      {"range before every day", "2010-05-01", "2010-05-31", 0, -1, false, 0},
      {"reversed range", "2010-06-05", "2010-06-04", 0, -1, false, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    uint8_t tmag[1000] = {};
    if (c.selected_store >= 0) tmag[c.selected_store] = 1;
    uint8_t error = 0;
    // A new name per case, so a file kept by one case cannot count for the next.
    std::string file = "run" + std::to_string(++n) + ".csv";
    EXPORTVTE(day(c.from), day(c.to), tmag, c.selm, 0, file, error, 1);
    EXPECT_EQ(file_exists(file), c.file_kept) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  EXPECT_TRUE(messages().empty());  // AUTO 1: silent
}

TEST_F(ExportProcess, AnExportFileThatCannotBeCreatedIsAnError) {
  uint8_t error = 0;
  EXPORTVTE(day("2010-06-01"), day("2010-06-30"), none_, 0, 0, "missing/VTE.CSV", error, 0);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(CONTROLEXPORT.records(), 0);
  std::vector<std::string> lines = log_lines();
  // Three lines: the range header, the creation error with the system's reason, and the
  // abandonment.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].rfind("Erreur", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("missing/VTE.CSV"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("No such file or directory"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "Exportation abandonnée : aucune journée n'est enregistrée comme exportée");
  EXPECT_EQ(messages(), std::vector<std::string>{lines[1]});
}

TEST_F(ExportProcess, ADiskFullStopsTheRunAndKeepsNothing) {
  // The disk fills during the second day: the first day is complete in the temporary
  // file, yet nothing appears under the final name and no day reads as exported.
  TextFile::limit_writes_for_tests(300);
  uint8_t error = 0;
  EXPORTVTE(day("2010-06-01"), day("2010-06-30"), none_, 0, 0, "VTE.CSV", error, 1);
  // -1 lifts the write limit right after the call, so the checks and later tests write freely.
  TextFile::limit_writes_for_tests(-1);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(CONTROLEXPORT.records(), 0);
  EXPECT_FALSE(file_exists("VTE.CSV"));
  // Checks every name in the folder, so a leftover temporary file fails the test too.
  for (const FolderEntry& f : list_folder("*")) EXPECT_EQ(f.name.find("VTE"), std::string::npos) << f.name;
  std::vector<std::string> lines = log_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].rfind("Erreur d'écriture du fichier d'exportation VTE.CSV : ", 0), 0u)
      << lines[lines.size() - 2];
  // Unlike the completed run, which sets kRequestCompleted, a run stopped by a write error leaves
  // another response.
  EXPECT_NE(GlobalResponse, kRequestCompleted);
}

TEST_F(ExportProcess, AnExistingFileIsNeverErased) {
  // A run that finds nothing to export erases only a file it created itself.
  { std::ofstream("kept.csv") << "E;20100601;012\r\n"; }
  uint8_t error = 0;
  // May holds no day, so the run has nothing to write.
  EXPORTVTE(day("2010-05-01"), day("2010-05-31"), none_, 0, 0, "kept.csv", error, 1);
  EXPECT_EQ(read_file("kept.csv"), "E;20100601;012\r\n");
}

}  // namespace
}  // namespace plugin
