// The interchange export of one store, checked column by column.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/library/log_library.h"
#include "host/runtime/paths.h"
#include "host/runtime/text_file.h"
#include "host/window/headless.h"
#include "interchange/interchange_format.h"
#include "plugin/procedures.h"
#include "tests/export_compta/sales_day_fixture.h"

namespace plugin {
namespace {

using namespace host;
using testing_support::crlf_lines;

// Store 12: 4 June with a ticket of three lines (an article, a return of an unknown bar
// code, a discount line of another type at time 0) and a ticket without lines; 3 June
// with one ticket; 1 June, beyond two days. Store 15 sold on 4 June too.
constexpr const char* kStoreDays = R"({
  "ENTVTE": [{"NO_ENT": 1, "DATE_ENT": "2010-06-04", "CODE_MAG": 12, "ETAT": 2},
             {"NO_ENT": 2, "DATE_ENT": "2010-06-03", "CODE_MAG": 12, "ETAT": 2},
             {"NO_ENT": 3, "DATE_ENT": "2010-06-04", "CODE_MAG": 15, "ETAT": 2},
             {"NO_ENT": 4, "DATE_ENT": "2010-06-01", "CODE_MAG": 12, "ETAT": 2}],
  "DEBIT": [
    {"NO_DEBIT": 10, "NO_ENT": 1, "CAISSE": 1, "NO_TICKET": 5, "CODE_DEB": 3, "RENDU": "0.50",
     "TYPE_REG1": "ESP", "MONTANT1": "20.00", "TYPE_REG2": "CB", "MONTANT2": "12.50", "LIB": "Ticket 5"},
    {"NO_DEBIT": 11, "NO_ENT": 1, "CAISSE": 1, "NO_TICKET": 6, "TYPE_REG1": "ESP", "MONTANT1": "0.50"},
    {"NO_DEBIT": 12, "NO_ENT": 2, "CAISSE": 2, "NO_TICKET": 1, "TYPE_REG1": "CHQ", "MONTANT1": "30.00"},
    {"NO_DEBIT": 13, "NO_ENT": 3, "CAISSE": 1, "NO_TICKET": 1, "TYPE_REG1": "ESP", "MONTANT1": "1.00"},
    {"NO_DEBIT": 14, "NO_ENT": 4, "CAISSE": 1, "NO_TICKET": 1, "TYPE_REG1": "ESP", "MONTANT1": "1.00"}],
  "DETVTE": [
    {"NO_DETVTE": 1, "NO_DEBIT": 10, "CODE_VEND": 4, "QTE": 2, "PV": "19.90", "PVT": "39.80", "PA": "9.95",
     "CODE_EAN": 3612345678901, "CODE_RFS": "12", "HEURE": "10:31:05", "LIB": "Derby 012"},
    {"NO_DETVTE": 2, "NO_DEBIT": 10, "QTE": -1, "PV": "12.00", "PVT": "-12.00", "PA": "6.00",
     "CODE_EAN": 9999999999999, "CODE_RFS": "ACC", "HEURE": "10:32:00", "LIB": "Retour"},
    {"NO_DETVTE": 3, "NO_DEBIT": 10, "QTE": 1, "PV": "-3.20", "PVT": "-3.20", "TYPE": 1,
     "CODE_EAN": 3612345678901, "LIB": "Remise"},
    {"NO_DETVTE": 4, "NO_DEBIT": 12, "CODE_VEND": 1, "QTE": 1, "PV": "30.00", "PVT": "30.00", "PA": "15.00",
     "CODE_EAN": 3612345678901, "CODE_RFS": "12", "HEURE": "09:00:00", "LIB": "Derby 012"}],
  "EANART": [{"EAN13": 3612345678901, "NO_CRITMOD": 1001, "TAILLE": 2}]
})";

const std::vector<std::string> kExpectedLines = {
    "04/06/2010;00012;1;5;3;0.5;ESP;20;CB;12.5;;0;;0;4;2;19.9;39.8;9.95;12;2000001001028;3612345678901;10:31:05;"
    "Ticket 5;Derby 012;1",
    "04/06/2010;00012;1;5;3;0.5;ESP;20;CB;12.5;;0;;0;0;-1;12;-12;6;ACC;0;0;10:32:00;Ticket 5;Retour;2",
    "04/06/2010;00012;1;5;3;0.5;ESP;20;CB;12.5;;0;;0;0;1;-3.2;-3.2;0;;0;0;00:00:00;Ticket 5;Remise;3",
    "04/06/2010;00012;1;6;0;0;ESP;0.5;;0;;0;;0;0;0;0;0;0;;0;0;00:00:00;;;0",
    "03/06/2010;00012;2;1;0;0;CHQ;30;;0;;0;;0;1;1;30;30;15;12;2000001001028;3612345678901;09:00:00;;Derby 012;1",
};

class InterchangeExport : public testing_support::TempOffice {
 protected:
  void SetUp() override {
    TempOffice::SetUp();
    testing_support::load_json(kStoreDays);
    install_headless();
    log_ = LOGBOTNAMEFILE();
    setenv("ZABOWIN_NOW", "2010-06-04T15:30:12", 1);
  }
  void TearDown() override {
    unsetenv("ZABOWIN_NOW");
    TempOffice::TearDown();
  }
  std::string log() { return read_file(native_path(log_)); }
  int32_t day(const char* iso) { return *parse_date(iso); }
  std::string log_;
};

TEST_F(InterchangeExport, WritesTheStoreDaysColumnByColumn) {
  std::filesystem::create_directory("Out");
  uint8_t error = 0;
  std::string name = EXPORTVENTE(day("2010-06-04"), 2, 12, error, "Out  ", "15\t00099\t12\t12");
  EXPECT_EQ(name, "VTEN0001220100604153012.txt");
  EXPECT_EQ(error, 0);
  // The folder keeps its letter case.
  EXPECT_EQ(crlf_lines(read_file("Out/VTEN0001220100604153012.txt")), kExpectedLines);
  EXPECT_EQ(log(), "");
}

TEST_F(InterchangeExport, ColumnForms) {
  struct Amount {
    int64_t hundredths;
    const char* text;
  };
  for (const Amount& a : {Amount{1250, "12.5"}, Amount{1200, "12"}, Amount{-320, "-3.2"}, Amount{50, "0.5"},
                          Amount{-50, "-0.5"}, Amount{0, "0"}, Amount{5, "0.05"}, Amount{99999999, "999999.99"}})
    EXPECT_EQ(interchange_amount(a.hundredths), a.text);
  EXPECT_EQ(interchange_text("Derby   "), "Derby");
  EXPECT_EQ(interchange_text("a;b"), "\"a;b\"");
  EXPECT_EQ(interchange_text("12\" b"), "12' b");
  EXPECT_EQ(interchange_text("\"x;y\""), "\"'x;y'\"");
}

TEST_F(InterchangeExport, UnusableMappingsWriteNoFile) {
  // No entry for the store, a Code Fourn that is not a number, one of six digits, an
  // empty one: the store would travel under a wrong code.
  for (const char* mapping : {"15\t1", "12\tABC", "12\t123456", "12\t\t"}) {
    uint8_t error = 0;
    EXPORTVENTE(day("2010-06-04"), 2, 12, error, "", mapping);
    EXPECT_EQ(error, 1) << mapping;
    EXPECT_TRUE(list_folder("*.txt").empty()) << mapping;
  }
  std::string line = "Erreur de paramètre sur magasin 12\n";
  EXPECT_EQ(log(), line + line + line + line);
}

TEST_F(InterchangeExport, KeepsEveryFileWithLinesAndNothingElse) {
  uint8_t error = 0;
  // No day asked for: nothing written, no file, no error.
  EXPORTVENTE(day("2010-06-04"), 0, 12, error, "", "12\t12");
  EXPECT_TRUE(list_folder("*.txt").empty());
  // A store whose only ticket has no detail line: its ticket line ends at time 0, and the
  // file is kept.
  std::string name = EXPORTVENTE(day("2010-06-04"), 5, 15, error, "", "15\t15");
  EXPECT_EQ(crlf_lines(read_file(name)),
            std::vector<std::string>{"04/06/2010;00015;1;1;0;0;ESP;1;;0;;0;;0;0;0;0;0;0;;0;0;00:00:00;;;0"});
  // Two exports under one code in the same second: the second takes the next second.
  std::string first = EXPORTVENTE(day("2010-06-04"), 2, 12, error, "", "12\t7");
  std::string second = EXPORTVENTE(day("2010-06-04"), 2, 12, error, "", "12\t7");
  EXPECT_EQ(first, "VTEN0000720100604153012.txt");
  EXPECT_EQ(second, "VTEN0000720100604153013.txt");
  EXPECT_EQ(crlf_lines(read_file(first)).size(), kExpectedLines.size());
  EXPECT_EQ(crlf_lines(read_file(second)).size(), kExpectedLines.size());
  EXPECT_EQ(error, 0);
}

TEST_F(InterchangeExport, AFileThatCannotBeCreatedIsAnError) {
  uint8_t error = 0;
  EXPORTVENTE(day("2010-06-04"), 2, 12, error, "missing", "12\t12");
  EXPECT_EQ(error, 1);
  std::string text = log();
  EXPECT_EQ(text.rfind("Erreur de création du fichier missing\\VTEN0001220100604153012.txt : ", 0), 0u) << text;
  EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
}

TEST_F(InterchangeExport, TextsKeepTheirColumns) {
  use_file(DEBIT);
  DEB.NO_DEBIT = 12;
  DEBIT.get(DEB_K_NO_DEB);
  DEB.LIB = "Caisse; \"A\"";
  DEBIT.put();
  release_file(DEBIT);
  uint8_t error = 0;
  std::string name = EXPORTVENTE(day("2010-06-03"), 1, 12, error, "", "12\t12");
  std::vector<std::string> lines = crlf_lines(read_file(name));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "03/06/2010;00012;2;1;0;0;CHQ;30;;0;;0;;0;1;1;30;30;15;12;2000001001028;3612345678901;09:00:00;"
            "\"Caisse; 'A'\";Derby 012;1");
}

TEST_F(InterchangeExport, ACodeFournWithALeadingBlankIsItsNumber) {
  // The mapping list keeps the blank the person typed before the code.
  uint8_t error = 0;
  EXPECT_EQ(EXPORTVENTE(day("2010-06-04"), 2, 12, error, "", "12\t 7"), "VTEN0000720100604153012.txt");
  EXPECT_EQ(error, 0);
  EXPECT_EQ(crlf_lines(read_file("VTEN0000720100604153012.txt")).size(), kExpectedLines.size());
}

TEST_F(InterchangeExport, ALineBreakInALabelKeepsTheLineWholeThroughExportAndImport) {
  use_file(DEBIT);
  use_file(DETVTE);
  DEB.NO_DEBIT = 12;
  DEBIT.get(DEB_K_NO_DEB);
  DEB.LIB = "Caisse\r\n2";
  DEBIT.put();
  DVT.NO_DETVTE = 4;
  DETVTE.get(DVT_K_NO_DETVTE);
  DVT.LIB = "Der\nby\x1b";
  DETVTE.put();
  release_file(DEBIT);
  release_file(DETVTE);
  uint8_t error = 0;
  std::string name = EXPORTVENTE(day("2010-06-03"), 1, 12, error, "", "12\t12");
  std::vector<std::string> lines = crlf_lines(read_file(name));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "03/06/2010;00012;2;1;0;0;CHQ;30;;0;;0;;0;1;1;30;30;15;12;2000001001028;3612345678901;09:00:00;"
            "Caisse  2;Der by;1");
  // The other head office reads it back as one ticket line, not two broken ones (the
  // article's model is not in this small office: "Erreur critère" is expected).
  IMPORTVENTE(name, "DEF", 0, 1, error, 0, 0);
  EXPECT_EQ(log().find("Erreur ligne"), std::string::npos) << log();
  EXPECT_NE(log().find("Modification du détail vente n° 1 de la Vente du 03/06/2010 magasin 00012 caisse 2"),
            std::string::npos)
      << log();
}

TEST_F(InterchangeExport, ADiskFullMidwayPublishesNothing) {
  // The disk fills after the first line: the other office never gets half a store.
  TextFile::limit_writes_for_tests(150);
  uint8_t error = 0;
  EXPORTVENTE(day("2010-06-04"), 2, 12, error, "", "12\t12");
  TextFile::limit_writes_for_tests(-1);
  EXPECT_EQ(error, 1);
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().find("VTEN"), std::string::npos) << e.path();
  EXPECT_EQ(log().rfind("Erreur d'écriture du fichier VTEN0001220100604153012.txt : ", 0), 0u) << log();
}

}  // namespace
}  // namespace plugin
