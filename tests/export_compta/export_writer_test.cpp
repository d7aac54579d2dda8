/*
 * Tests the accounting export's line writer: the checksum helpers, the number and text formatting
 * of CSV fields, and EXPORTADD, which writes one sales day as CRLF lines and records that day's
 * checksum and length in CONTROLEXPORT. The ExportAdd fixture loads the sales day records and
 * opens the export files. Each write_day call then points NAME_ASCII at out.csv, opens
 * FICHIER_ASCII, selects the day in ENTVTE, runs EXPORTADD, closes the file and reads it back. The
 * file must be open and the day selected before EXPORTADD runs. Tests change BANK, MEMBRE or DEBIT
 * records before write_day to see how the written lines follow.
 */
#include "export_compta/export_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "export_compta/checksum.h"
#include "host/base/error_state.h"
#include "host/runtime/text_file.h"
#include "tests/export_compta/sales_day_fixture.h"

namespace plugin {
namespace {

using namespace host;
using testing_support::crlf_lines;
using testing_support::expected_day_lines;

TEST(Checksum, WorkedValuesAndTheTableQuirks) {
  // The table is built when the program is compiled; INITCRC32 builds the same into any table.
  uint32_t table[256] = {};
  INITCRC32(table);
  EXPECT_TRUE(std::equal(table, table + 256, GTABLE32));
  struct Case {
    const char* line;
    uint32_t crc;
  };
  const Case cases[] = {
      {"E;20100604;012", 0x62BC3636u},
      {"59", 0xEAA52DCDu},  // the standard table would give 0x04AB4CE1
      {"abc", 0},
      {"", 0},
      {"59   ", 0xEAA52DCDu},  // trailing blanks are not part of the line
  };
  // Each case starts from a seed of 0, and both a letters-only line and the empty line give 0, so
  // a 0 result alone does not show that the line was empty.
  for (const Case& c : cases) EXPECT_EQ(DONNEECRC32(0, c.line), c.crc) << c.line;
  EXPECT_EQ(GTABLE32[0], 0u);
  EXPECT_EQ(GTABLE32[1], 0x77073096u);
  EXPECT_EQ(GTABLE32[132], 0u);
  EXPECT_EQ(GTABLE32[133], 0u);
  EXPECT_EQ(GTABLE32[134], 0xEAD54739u);
  EXPECT_EQ(GTABLE32[255], 0x2D02EF8Du);
  // Letters and accented letters count as 0: "é;x" gives what ";;;" gives.
  EXPECT_EQ(DONNEECRC32(7, cp("é;x")), DONNEECRC32(7, ";;;"));
}

TEST(Formatex, SignedZeroFilledNumbers) {
  struct Case {
    int32_t num;
    const char* picture;
    const char* text;
  };
  const Case cases[] = {
      {1234, "@n-010", "0000001234"}, {-1234, "@n-010", "-000001234"}, {0, "@n-010", "0000000000"},
      {3, "@n-06", "000003"},         {-2, "@n-06", "-00002"},
  };
  // The picture sets the width, and a negative number spends its first place on the sign: -1234 in
  // a width of 10 gives "-" followed by nine digits, "000001234".
  for (const Case& c : cases) EXPECT_EQ(FORMATEX(c.num, c.picture), c.text) << c.num << " " << c.picture;
}

TEST(CsvField, QuotesOnlyTextsThatWouldBreakTheColumns) {
  EXPECT_EQ(csv_field("Dupont"), "Dupont");
  EXPECT_EQ(csv_field("CB "), "CB ");
  EXPECT_EQ(csv_field("C;B"), "\"C;B\"");
  // A field holding ';' or '"' is wrapped in quotes, and each inner quote is doubled: Dupont "Jr"
  // becomes "Dupont ""Jr""".
  EXPECT_EQ(csv_field("Dupont \"Jr\""), "\"Dupont \"\"Jr\"\"\"");
  // A line break inside a name would split the line: control characters become blanks.
  EXPECT_EQ(csv_field("Du\r\npont\tA"), "Du  pont A");
  // Control characters are replaced before quoting is decided, so "C;\nB" becomes C; B and is
  // still quoted for its ';'.
  EXPECT_EQ(csv_field("C;\nB"), "\"C; B\"");
}

TEST(BankingAmount, RoundedToTheHundredthAndNeverWrapped) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {
      {1250.75, "0000125075"},
      {0.29, "0000000029"},
      {-12.5, "-000001250"},
      {99999999.99, "9999999999"},
      {-9999999.99, "-999999999"},
      // Beyond the field: the picture's fill, never a wrapped 32-bit value.
      {-30000000.00, "##########"},
      {-50000000.00, "##########"},
      {100000000.00, "##########"},
  };
  // The amount is written in hundredths over 10 places: 1250.75 gives 125075, zero-filled. A
  // negative amount keeps one place for its sign, so -9999999.99 is the lowest that fits.
  for (const auto& c : cases) EXPECT_EQ(banking_amount(c.amount), c.text) << c.amount;
}

class ExportAdd : public testing_support::TempOffice {
 protected:
  void SetUp() override {
    TempOffice::SetUp();
    testing_support::load_json(testing_support::kSalesDayJson);
    testing_support::open_export_files();
  }
  // Writes the day NO_ENT into "out.csv" and returns the file's lines.
  std::vector<std::string> write_day(uint32_t no_ent, uint32_t& crc, uint32_t& length, uint8_t& test2) {
    NAME_ASCII = "out.csv";
    FICHIER_ASCII.open();
    testing_support::select_day(no_ent);
    // A last argument of 0 writes the lines; 1 computes the values without writing anything, as
    // checked further down.
    EXPECT_TRUE(EXPORTADD(crc, length, test2, 0));
    FICHIER_ASCII.close();
    return crlf_lines(read_file("out.csv"));
  }
};

TEST_F(ExportAdd, WritesTheDayLineByLineAndRecordsItsChecksum) {
  // The outputs are seeded with 99, so a match shows that EXPORTADD sets them rather than adding
  // to them.
  uint32_t crc = 99, length = 99;
  uint8_t test2 = 0;
  std::vector<std::string> lines = write_day(1, crc, length, test2);
  EXPECT_EQ(lines, expected_day_lines());
  // test2 is 1 here because lines were written; a day without tickets leaves it at 0.
  EXPECT_EQ(test2, 1);

  uint32_t expected_crc = 0, expected_length = 0;
  for (const std::string& l : expected_day_lines()) {
    // The checksum chains each line onto the previous result. The length counts the line bytes
    // without the CRLF, which crlf_lines strips.
    expected_crc = DONNEECRC32(expected_crc, l);
    expected_length += l.size();
  }
  EXPECT_EQ(crc, expected_crc);
  EXPECT_EQ(length, expected_length);
  EX.NO_ENT = 1;
  CONTROLEXPORT.get(EX_K_NO_ENT);
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(EX.CRC32, expected_crc);
  EXPECT_EQ(EX.LONGUEUR, expected_length);

  // Compute-only gives the same values and writes nothing anywhere.
  EX.CRC32 = 0;
  // The record is stored with a zeroed CRC32, so that a write-back by the compute-only run would
  // show up.
  CONTROLEXPORT.put();
  uint32_t crc2 = 0, length2 = 0;
  uint8_t test2b = 0;
  testing_support::select_day(1);
  EXPECT_TRUE(EXPORTADD(crc2, length2, test2b, 1));
  EXPECT_EQ(crc2, crc);
  EXPECT_EQ(length2, length);
  // out.csv was closed after the first run and is left as it was.
  EXPECT_EQ(crlf_lines(read_file("out.csv")).size(), expected_day_lines().size());
  CONTROLEXPORT.get(EX_K_NO_ENT);
  EXPECT_EQ(EX.CRC32, 0u);
  // The compute-only run adds no second control record for the day.
  EXPECT_EQ(CONTROLEXPORT.records(), 1);
}

TEST_F(ExportAdd, ADayWithoutTicketsWritesNothingYetRecordsZeros) {
  // Day 3 has no DEBIT rows, so it has no tickets.
  testing_support::load_json(R"({"ENTVTE": [{"NO_ENT": 3, "DATE_ENT": "2010-06-06", "CODE_MAG": 12, "ETAT": 2}]})");
  uint32_t crc = 5, length = 5;
  uint8_t test2 = 0;
  EXPECT_TRUE(write_day(3, crc, length, test2).empty());
  EXPECT_EQ(test2, 0);
  EXPECT_EQ(crc, 0u);
  EXPECT_EQ(length, 0u);
  EX.NO_ENT = 3;
  CONTROLEXPORT.get(EX_K_NO_ENT);
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(EX.CRC32, 0u);
  EXPECT_EQ(EX.LONGUEUR, 0u);
}

TEST_F(ExportAdd, BankingIsRoundedToTheNearestHundredth) {
  // 0.29 is held as 0.28999...: truncating its hundredths would give 28.
  BAN.NO_ENT = 2;
  BAN.CAISSE = 1;
  BANK.get(BAN_k_ENT_CAI);
  ASSERT_EQ(ERRORCODE(), 0);
  BAN.MONTANT = 0.29;
  BANK.put();
  uint32_t crc = 0, length = 0;
  uint8_t test2 = 0;
  std::vector<std::string> lines = write_day(2, crc, length, test2);
  ASSERT_FALSE(lines.empty());
  // The banking line is the last line of day 2, and it shows 29 hundredths.
  EXPECT_EQ(lines.back(), "B;RB ;0000000029");
}

TEST_F(ExportAdd, TextsWithSeparatorsOrQuotesAreQuotedAndCounted) {
  MEM.NO_CLIENT = 5000;
  MEM.NO_MEMBRE = 1;
  MEMBRE.get(MEM_K_CLIENT_MEMBRE);
  MEM.NOM = "Dupont; \"Jr\"";
  MEMBRE.put();
  DEB.NO_DEBIT = 10;
  DEBIT.get(DEB_K_NO_DEB);
  DEB.TYPE_REG2 = "C;B";
  DEBIT.put();
  uint32_t crc = 0, length = 0;
  uint8_t test2 = 0;
  std::vector<std::string> lines = write_day(1, crc, length, test2);
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[1], cp("D;01;0000000123;2900000001037;\"Dupont; \"\"Jr\"\"\";Gaëlle"));
  EXPECT_EQ(lines[6], "R;\"C;B\";0000001150");
  uint32_t written = 0;
  for (const std::string& l : lines) written += l.size();
  // The quotes and doubled quotes count in the recorded length like any other written byte.
  EXPECT_EQ(length, written);
}

// A member's name holding control characters (a line break, a NUL, a form feed) is
// written with one blank for each, and without the blanks that end it then; the day's
// length counts the line as written. Names without them are written as before.
TEST_F(ExportAdd, ControlCharactersOfNamesBecomeBlanksBeforeTrailingBlanksGo) {
  using namespace std::string_literals;
  const struct {
    std::string nom, prenom;
    std::string line;
  } cases[] = {
      {"Lef\xE8vre", "Ga\xEBlle", "D;01;0000000123;2900000001037;Lef\xE8vre;Ga\xEBlle"},
      {"Dupont\r\n", "Anne\0"s, "D;01;0000000123;2900000001037;Dupont;Anne"},
      {"Du\npont", "\fAnne\x7F", "D;01;0000000123;2900000001037;Du pont; Anne"},
      {"Du;pont\r", "\t", "D;01;0000000123;2900000001037;\"Du;pont\";"},
  };
  for (const auto& c : cases) {
    MEM.NO_CLIENT = 5000;
    MEM.NO_MEMBRE = 1;
    MEMBRE.get(MEM_K_CLIENT_MEMBRE);
    MEM.NOM = c.nom;
    MEM.PRENOM = c.prenom;
    MEMBRE.put();
    // The file is removed before each case, so the lines read back come only from this run.
    std::filesystem::remove("out.csv");
    uint32_t crc = 0, length = 0;
    uint8_t test2 = 0;
    std::vector<std::string> lines = write_day(1, crc, length, test2);
    ASSERT_EQ(lines.size(), expected_day_lines().size()) << c.line;
    EXPECT_EQ(lines[1], c.line);
    uint32_t written = 0;
    for (const std::string& l : lines) written += l.size();
    EXPECT_EQ(length, written) << c.line;
  }
}

TEST_F(ExportAdd, AFileThatCannotBeWrittenRecordsNoDay) {
  // /dev/full opens, but every write to it fails with no space left. EXPORTADD must then report
  // the path and store no control record.
  NAME_ASCII = "/dev/full";
  FICHIER_ASCII.open();
  ASSERT_TRUE(FICHIER_ASCII.is_open());
  testing_support::select_day(1);
  uint32_t crc = 0, length = 0;
  uint8_t test2 = 0;
  EXPECT_FALSE(EXPORTADD(crc, length, test2, 0));
  EXPECT_NE(ERRORCODE(), 0);
  EXPECT_NE(ERROR().find("/dev/full"), std::string::npos) << ERROR();
  EXPECT_EQ(CONTROLEXPORT.records(), 0);
  FICHIER_ASCII.close();
}

}  // namespace
}  // namespace plugin
