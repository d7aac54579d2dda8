// The DXR export of one store, record by record and position by position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "dxr/dxr_records.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/base/text.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/runtime/ini.h"
#include "host/runtime/paths.h"
#include "host/runtime/text_file.h"
#include "host/runtime/threads.h"
#include "host/window/headless.h"
#include "plugin/procedures.h"
#include "tests/export_compta/sales_day_fixture.h"

namespace plugin {
namespace {

using namespace host;
using testing_support::crlf_lines;

// Store 12 on 4 June: ticket 1234 of till 1 for a member (three lines, change given) and
// a refund of till 2 (three lines); on 3 June a ticket without lines. Store 15 sold on
// 4 June too; store 99 is not in MAGASIN.
constexpr const char* kStoreTickets = R"({
  "MAGASIN": [{"CODE_MAG": 12, "NOM": "Lyon Part-Dieu", "VILLE": "Lyon"}, {"CODE_MAG": 15, "NOM": "Grenoble"}],
  "MEMBRE": [{"NO_CLIENT": 5000, "NO_MEMBRE": 1, "NO_CARTE": 2900000001037, "NOM": "Lefèvre"}],
  "ENTVTE": [{"NO_ENT": 1, "DATE_ENT": "2010-06-04", "CODE_MAG": 12, "ETAT": 2},
             {"NO_ENT": 2, "DATE_ENT": "2010-06-04", "CODE_MAG": 15, "ETAT": 2},
             {"NO_ENT": 3, "DATE_ENT": "2010-06-03", "CODE_MAG": 12, "ETAT": 2},
             {"NO_ENT": 4, "DATE_ENT": "2010-06-02", "CODE_MAG": 99, "ETAT": 2}],
  "DEBIT": [
    {"NO_DEBIT": 10, "NO_ENT": 1, "CAISSE": 1, "NO_TICKET": 1234, "NO_CLIENT": 5000, "NO_MEMBRE": 1,
     "RENDU": "1.20", "TYPE_REG1": "ESP", "MONTANT1": "50.00", "TYPE_REG2": "CB", "MONTANT2": "9.50"},
    {"NO_DEBIT": 11, "NO_ENT": 1, "CAISSE": 2, "NO_TICKET": 7, "TYPE_REG1": "ESP", "MONTANT1": "-25.00"},
    {"NO_DEBIT": 20, "NO_ENT": 2, "CAISSE": 1, "NO_TICKET": 1, "TYPE_REG1": "ESP", "MONTANT1": "3.00"},
    {"NO_DEBIT": 30, "NO_ENT": 3, "CAISSE": 1, "NO_TICKET": 8, "TYPE_REG1": "ESP", "MONTANT1": "5.00"},
    {"NO_DEBIT": 40, "NO_ENT": 4, "CAISSE": 1, "NO_TICKET": 1, "TYPE_REG1": "ESP", "MONTANT1": "4.00"}],
  "DETVTE": [
    {"NO_DETVTE": 1, "NO_DEBIT": 10, "QTE": 1, "PVT": "20.00", "HEURE": "10:31:05"},
    {"NO_DETVTE": 2, "NO_DEBIT": 10, "QTE": 1, "PVT": "20.00", "HEURE": "10:31:10"},
    {"NO_DETVTE": 3, "NO_DEBIT": 10, "QTE": 1, "PVT": "18.30", "HEURE": "10:31:20"},
    {"NO_DETVTE": 4, "NO_DEBIT": 11, "QTE": -1, "PVT": "-10.00", "HEURE": "11:00:00"},
    {"NO_DETVTE": 5, "NO_DEBIT": 11, "QTE": -1, "PVT": "-10.00", "HEURE": "11:00:01"},
    {"NO_DETVTE": 6, "NO_DEBIT": 11, "QTE": -1, "PVT": "-5.00"},
    {"NO_DETVTE": 7, "NO_DEBIT": 20, "QTE": 1, "PVT": "3.00", "HEURE": "12:00:00"},
    {"NO_DETVTE": 8, "NO_DEBIT": 40, "QTE": 1, "PVT": "4.00", "HEURE": "12:00:00"}]
})";

// The designation joins the store code, its name and its town with single blanks and is padded to
// 64 characters; every ticket record carries it, whether it is a header or a line.
const std::string kDesignation = pad("12 Lyon Part-Dieu Lyon", 64);

// Each header record is 2+12+6+64+8+6+13+17 = 128 characters: "ET", till and ticket, Code Fourn
// 123 on six digits, designation, date, time, card and amount. A line record adds a six-digit line
// number and is 134 characters wide.
std::vector<std::string> expected_records() {
  // A ticket without a member shows its card as a zero right-aligned in 13 characters.
  const std::string member = "2900000001037", no_member = "            0";
  // The amounts are ticket totals, repeated on every line record. For example, 20.00 + 20.00 +
  // 18.30 = 58.30, and the refund is -10 - 10 - 5 = -25.00. A minus sign takes the first of the 17
  // positions.
  const std::string sale = "00000000000058.30", refund = "-0000000000025.00", small = "00000000000005.00";
  auto et = [&](const char* till_ticket, const char* date, const char* time, const std::string& card,
                const std::string& amount) {
    return "ET" + std::string(till_ticket) + "000123" + kDesignation + date + time + card + amount;
  };
  auto lt = [&](const char* till_ticket, const char* line, const char* time, const std::string& card,
                const std::string& amount) {
    return "LT" + std::string(till_ticket) + "000123" + line + kDesignation + "04062010" + time + card + amount;
  };
  // Ticket 1234 is written with a thousands comma. A line without HEURE carries time 000000, as
  // does the header of ticket 8, which has no lines. The closing record counts all ten records,
  // itself included.
  return {
      et("01     1,234", "04062010", "103105", member, sale),
      lt("01     1,234", "000001", "103105", member, sale),
      lt("01     1,234", "000002", "103110", member, sale),
      lt("01     1,234", "000003", "103120", member, sale),
      et("02         7", "04062010", "110000", no_member, refund),
      lt("02         7", "000001", "110000", no_member, refund),
      lt("02         7", "000002", "110001", no_member, refund),
      lt("02         7", "000003", "000000", no_member, refund),
      et("01         8", "03062010", "000000", no_member, small),
      "F1      000000000010",
  };
}

class DxrExport : public testing_support::TempOffice {
 protected:
  void SetUp() override {
    TempOffice::SetUp();
    testing_support::load_json(kStoreTickets);
    install_headless();
    log_ = LOGBOTNAMEFILE();
    // The clock is fixed at this instant, so every file name ends in 20100604153012 unless a file
    // of that name already exists.
    setenv("ZABOWIN_NOW", "2010-06-04T15:30:12", 1);
  }
  void TearDown() override {
    unsetenv("ZABOWIN_NOW");
    TempOffice::TearDown();
  }
  // The log is empty unless the export wrote an error.
  std::string log() { return read_file(native_path(log_)); }
  // The date must parse; the value is dereferenced without a check.
  int32_t day(const char* iso) { return *parse_date(iso); }
  std::string log_;
};

TEST_F(DxrExport, WritesEveryRecordAtItsPositions) {
  std::filesystem::create_directory("Out");
  uint8_t error = 0;
  // The mapping is a tab-separated list of pairs, store then Code Fourn, so store 12 maps to 123.
  // Five days back from 4 June take in ticket 8 of 3 June. Store 15's and store 99's tickets are
  // left out.
  EXPORTVENTESPORT2000(day("2010-06-04"), 5, 12, error, "Out", "15\t9\t12\t123", "F1", "S2K");
  EXPECT_EQ(error, 0);
  std::vector<std::string> records = crlf_lines(read_file("Out/F1      20100604153012S2K"));
  EXPECT_EQ(records, expected_records());
  // The widths are 128 for a header, 134 for a line and 20 for the closing record.
  for (const std::string& r : records) EXPECT_EQ(r.size(), r[0] == 'E' ? 128u : r[0] == 'L' ? 134u : 20u) << r;
  EXPECT_EQ(log(), "");
}

TEST_F(DxrExport, FileNames) {
  // The name is the identifier padded to eight characters, then the date as yyyymmdd, the time as
  // hhmmss and the company code.
  EXPECT_EQ(dxr_file_name("F1", day("2010-06-04"), *parse_time("15:30:12"), "S2K"), "F1      20100604153012S2K");
  // Leading blanks of the identifier are dropped before it is cut to eight characters, and the
  // company code is cut to six.
  EXPECT_EQ(dxr_file_name("  ABCDEFGHIJ", day("2010-06-04"), *parse_time("15:30:12"), "COMPANY1"),
            "ABCDEFGH20100604153012COMPAN");
  EXPECT_EQ(dxr_closing_record("ABCDEFGHIJ", 9), "ABCDEFGH000000000009");
  // Two exports of one identifier in the same second: the second takes the next second.
  uint8_t error = 0;
  // Both runs see the same fixed clock, so the second finds the first file's name taken.
  EXPORTVENTESPORT2000(day("2010-06-04"), 5, 12, error, "", "12\t123", "F1", "S2K");
  EXPORTVENTESPORT2000(day("2010-06-04"), 5, 12, error, "", "12\t123", "F1", "S2K");
  EXPECT_TRUE(file_exists("F1      20100604153012S2K"));
  EXPECT_TRUE(file_exists("F1      20100604153013S2K"));
}

TEST_F(DxrExport, StoresWithoutTicketsLeaveNoFile) {
  struct Case {
    const char* name;
    int32_t store;
    int32_t days;
    const char* mapping;
    uint8_t error;
  };
  // Each of the first three cases writes one "Erreur de paramètre" line for store 12 and sets the
  // error. A store missing from MAGASIN and a zero day count give no file, but no error either.
  const Case cases[] = {
      {"unmapped store", 12, 5, "15\t9", 1},
      {"Code Fourn of seven digits", 12, 5, "12\t1234567", 1},
      {"Code Fourn not a number", 12, 5, "12\tS12", 1},
      {"store missing from MAGASIN", 99, 5, "99\t1", 0},
      {"no day asked for", 12, 0, "12\t123", 0},
  };
  for (const Case& c : cases) {
    uint8_t error = 0;
    EXPORTVENTESPORT2000(day("2010-06-04"), c.days, c.store, error, "", c.mapping, "F1", "S2K");
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_TRUE(list_folder("F1*").empty()) << c.name;
  }
  std::string line = "Erreur de paramètre sur magasin 12\n";
  // There is one line for each of the three error cases.
  EXPECT_EQ(log(), line + line + line);
}

TEST_F(DxrExport, ACodeFournWithALeadingBlankIsItsNumber) {
  uint8_t error = 0;
  // Only 3 June is exported here. The file name still carries the fixed clock's date, 4 June.
  EXPORTVENTESPORT2000(day("2010-06-03"), 1, 12, error, "", "12\t 123", "F1", "S2K");
  EXPECT_EQ(error, 0) << log();
  EXPECT_TRUE(file_exists("F1      20100604153012S2K"));
}

TEST_F(DxrExport, NamePartsThatWouldLeaveTheFolderMakeNoFile) {
  std::filesystem::create_directory("out");
  // Path separators or a line break in the identifier or the company code are refused before any
  // file is made.
  for (auto [idf, codes] : {std::pair{"../../x", "S2K"}, std::pair{"F1", "a/b"}, std::pair{"F\n1", "S2K"}}) {
    uint8_t error = 0;
    EXPORTVENTESPORT2000(day("2010-06-03"), 1, 12, error, "out", "12\t123", idf, codes);
    EXPECT_EQ(error, 1) << idf << " " << codes;
  }
  EXPECT_TRUE(std::filesystem::is_empty("out"));
  // Nothing ending in S2K appears in the working folder either.
  EXPECT_TRUE(list_folder("*S2K").empty());
  EXPECT_NE(log().find("Erreur de paramètre : identifiant de fichier ou code société invalide"), std::string::npos);
}

TEST_F(DxrExport, ADiskFullMidwayPublishesNothing) {
  // The disk fills after the first record: no file without its closing record appears.
  TextFile::limit_writes_for_tests(200);
  uint8_t error = 0;
  EXPORTVENTESPORT2000(day("2010-06-04"), 5, 12, error, "", "12\t123", "F1", "S2K");
  // The limit is lifted right after the run, so later writes in the process are not cut short.
  TextFile::limit_writes_for_tests(-1);
  EXPECT_EQ(error, 1);
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().find("F1"), std::string::npos) << e.path();
  EXPECT_NE(log().find("Erreur d'écriture du fichier F1      20100604153012S2K : "), std::string::npos) << log();
}

TEST_F(DxrExport, AFileOfTicketsWithoutLinesIsKept) {
  // 3 June only: a ticket without lines, whose record ends at time 0.
  uint8_t error = 0;
  EXPORTVENTESPORT2000(day("2010-06-03"), 1, 12, error, "", "12\t123", "F1", "S2K");
  std::vector<std::string> records = crlf_lines(read_file("F1      20100604153012S2K"));
  ASSERT_EQ(records.size(), 2u);
  // The count is two: the one header record and the closing record itself.
  EXPECT_EQ(records[1], "F1      000000000002");
}

// A store's name or town holding a line break, a NUL, a form feed or another control
// character: each becomes one blank, so every record keeps its width and the file its
// lines.
TEST_F(DxrExport, ControlCharactersOfTheStoreBecomeBlanks) {
  using namespace std::string_literals;
  const struct {
    std::string name, city;
    std::string designation;
  } cases[] = {
      {"Lyon Part-Dieu", "Lyon", "12 Lyon Part-Dieu Lyon"},
      {"Lyon\r\nPart-Dieu", "Ly\0on"s, "12 Lyon  Part-Dieu Ly on"},
      {"Lyon\f", "\x1BLyon\x7F", "12 Lyon  Lyon"},
      {"\n\n", "\t", "12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dxr_designation(12, c.name, c.city), pad(c.designation, 64)) << c.designation;
    // A PostgreSQL text holds no NUL: the server's records cannot have one to export.
    if (c.city.find('\0') != std::string::npos && std::getenv("ZABOWIN_DB")) continue;
    // The store record is read by its key, changed and put back, and the error code is checked
    // after each call, so the export reads the new name and town.
    MAG.CODE_MAG = 12;
    use_file(MAGASIN);
    MAGASIN.get(MAG_K_CODE_MAG);
    ASSERT_EQ(ERRORCODE(), 0);
    MAG.NOM = c.name;
    MAG.VILLE = c.city;
    MAGASIN.put();
    ASSERT_EQ(ERRORCODE(), 0);
    release_file(MAGASIN);
    // Removing the last case's file lets this run take the 153012 name again instead of the next
    // second.
    for (const FolderEntry& f : list_folder("F1*")) remove_file(f.name);
    uint8_t error = 0;
    // One day from 4 June gives tickets 1234 and 7 only: two headers, six lines and the closing
    // record.
    EXPORTVENTESPORT2000(day("2010-06-04"), 1, 12, error, "", "12\t123", "F1", "S2K");
    EXPECT_EQ(error, 0) << log();
    std::string file = read_file("F1      20100604153012S2K");
    std::vector<std::string> records = crlf_lines(file);
    ASSERT_EQ(records.size(), 9u) << c.designation;
    // Each record is followed by CR LF, so the sizes are 128+2, 134+2 and 20+2.
    EXPECT_EQ(file.size(), 2 * 130u + 6 * 136u + 22u) << c.designation;
    // The designation starts after "ET", the 12-character till and ticket and the 6-digit Code
    // Fourn, which is position 20; a line record has 6 more characters before it.
    EXPECT_EQ(records[0].substr(20, 64), pad(c.designation, 64));
    EXPECT_EQ(records[1].substr(26, 64), pad(c.designation, 64));
    for (const std::string& r : records) EXPECT_EQ(std::count_if(r.begin(), r.end(), is_control), 0) << c.designation;
  }
}

TEST_F(DxrExport, AFileThatCannotBeCreatedIsAnError) {
  uint8_t error = 0;
  // The folder "missing" is never created, so the file cannot be opened.
  EXPORTVENTESPORT2000(day("2010-06-04"), 5, 12, error, "missing", "12\t123", "F1", "S2K");
  EXPECT_EQ(error, 1);
  std::string text = log();
  // The log names the path with a backslash between the folder and the file.
  EXPECT_EQ(text.rfind("Erreur de création du fichier missing\\F1      20100604153012S2K : ", 0), 0u) << text;
}

TEST_F(DxrExport, TheWindowKeepsItsOptionsButNotTheIdentifier) {
  std::filesystem::create_directories("Temp");
  std::ofstream("Temp/old") << "x";
  HeadlessBackend& h = install_headless();
  // The script fills the window's fields, enters the pair 12 and 123 in the list, and confirms
  // twice before closing.
  ASSERT_TRUE(
      h.add_script_text("set DATEV 04/06/2010\nset ENJOUR 5\nset IDF F1\nset CODES S2K\n"
                        "press BUTTON4\ntype EDIT 12\nkey EDIT Tab\ntype EDIT 123\nkey EDIT Tab\npress OKBUTTON\n"
                        "press OKBUTTON\nclose\n"));
  EXPORTVTESPORT2000();
  // The export runs on threads the window started; they must finish before the files and the log
  // are checked.
  join_started_threads();
  EXPECT_TRUE(h.problems().empty()) << h.problems()[0];
  // The run removes what it finds in Temp.
  EXPECT_FALSE(file_exists("Temp/old"));
  EXPECT_EQ(crlf_lines(read_file("F1      20100604153012S2K")), expected_records());
  const char* ini = "./zabowin.ini";
  EXPECT_EQ(GETINI("ExportvteSport2000", "ENJour", "?", ini), "5");
  EXPECT_EQ(GETINI("ExportvteSport2000", "MappMag", "?", ini), "12\t123");
  // The store selection and the mapping are kept in the INI, but the identifier and the company
  // code are not.
  EXPECT_EQ(GETINI("ExportvteSport2000", "SMag", "?", ini), std::string(1000, '1'));
  EXPECT_EQ(GETINI("ExportvteSport2000", "IDF", "absent", ini), "absent");
  EXPECT_EQ(GETINI("ExportvteSport2000", "CODES", "absent", ini), "absent");
  // Store 15 has no mapping entry: the run has errors.
  std::vector<FolderEntry> logs = list_folder("LOG/*E.INF");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(read_file("LOG/" + logs[0].name),
            "Exportation des ventes\nErreur de paramètre sur magasin 15\nFin du traitement : Avec des erreurs\n");
  // The next opening starts with today's date and an empty identifier: a run with no
  // day writes no file.
  install_headless().add_script_text("set ENJOUR 0\npress OKBUTTON\nclose\n");
  EXPORTVTESPORT2000();
  join_started_threads();
  // Only the first run's file exists; the zero-day run added none.
  EXPECT_EQ(list_folder("*S2K").size(), 1u);
}

}  // namespace
}  // namespace plugin
