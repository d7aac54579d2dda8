// The import's rules that need no record store: the columns of a line, the comparison of
// stored tickets and detail lines with the file's, and the stock counter moves.
#include "interchange/import_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/cp1252.h"

namespace plugin {
namespace {

using namespace host;

// A valid sales line of 26 columns; `column` n (from 1) replaced by `value` when given.
std::string sales_line(int column = 0, const std::string& value = "") {
  std::vector<std::string> c = {"04/06/2010", "17",       "2",      "45",      "3",    "1.50", "ESP",
                                "10.00",      "CB",       "5.00",   "",        "0",    "",     "0",
                                "12",         "2",        "4.00",   "8.00",    "2.10", "A01",  "1234567890123",
                                "0",          "14:05:00", "ticket", "article", "1"};
  // column counts from 1, so the default 0 leaves every column as it is.
  if (column) c[column - 1] = value;
  std::string line;
  for (size_t i = 0; i < c.size(); ++i) line += (i ? ";" : "") + c[i];
  return line;
}

std::string reason_for(const std::string& line) {
  LineFields TD;
  ImportLine l;
  std::string why;
  // FILTRE_DONNNE splits the line at ';' into TD, and read_line fills l or leaves its reason in
  // why; an accepted line gives an empty string.
  read_line(TD, FILTRE_DONNNE(line, TD, ";"), l, why);
  return why;
}

TEST(ImportLine, ReadsEveryColumnOfAGoodLine) {
  LineFields TD;
  ImportLine l;
  std::string why;
  ASSERT_TRUE(read_line(TD, FILTRE_DONNNE(sales_line(), TD, ";"), l, why)) << why;
  EXPECT_EQ(l.store, 17);
  EXPECT_EQ(l.till, 2);
  EXPECT_EQ(l.ticket, 45);
  // Amounts come back in hundredths: 1.50 gives 150, 10.00 gives 1000 and 8.00 gives 800.
  EXPECT_EQ(l.rendu, 150);
  EXPECT_EQ(l.amounts[0], 1000);
  EXPECT_EQ(l.amounts[1], 500);
  EXPECT_EQ(l.quantity, 2);
  EXPECT_EQ(l.pvt, 800);
  EXPECT_EQ(l.barcode21, 1234567890123);
  // The time counts hundredths of a second, 360000 an hour and 6000 a minute, plus one, so
  // 14:05:00 gives 5070001.
  EXPECT_EQ(l.time, 14 * 360000 + 5 * 6000 + 1);
  EXPECT_EQ(l.position, 1);
}

TEST(ImportLine, RefusesEachBadColumnWithItsReason) {
  struct Case {
    int column;
    std::string value, reason;
  };
  // Refusals at a field's edge: 65536 in column 2, 256 in column 3, -32769 in column 16, -1 in
  // column 26 and 100000.00 in column 6 each exceed their field.
  const Case cases[] = {
      {1, "04/06/10", "la colonne 1 n'est pas une date : 04/06/10"},
      {1, "31/02/2010", "la colonne 1 n'est pas une date : 31/02/2010"},
      {2, "12a", "la colonne 2 n'est pas un nombre entier : 12a"},
      {2, "65536", cp("la colonne 2 dépasse sa zone : 65536")},
      {3, "256", cp("la colonne 3 dépasse sa zone : 256")},
      {16, "-32769", cp("la colonne 16 dépasse sa zone : -32769")},
      {6, "1,5x", "la colonne 6 n'est pas un montant : 1,5x"},
      {6, "100000.00", cp("la colonne 6 dépasse sa zone : 100000.00")},
      {23, "25:00", "la colonne 23 n'est pas une heure : 25:00"},
      {26, "-1", cp("la colonne 26 dépasse sa zone : -1")},
  };
  for (const Case& c : cases) EXPECT_EQ(reason_for(sales_line(c.column, c.value)), c.reason) << c.value;
  EXPECT_EQ(reason_for("04/06/2010;17;2"), "3 colonnes au lieu de 26");
  // A bar code that is no number of 13 digits finds no article; the line is kept.
  EXPECT_EQ(reason_for(sales_line(21, "12345678901234")), "");
}

TEST(ImportLine, ReadsTheGroupOfARefusedLine) {
  LineFields TD;
  ImportLine g;
  // A line refused for its quantity still yields its group, so ticket 45 is known. A bad column 3,
  // or a line of only two columns, yields none.
  EXPECT_TRUE(read_group(TD, FILTRE_DONNNE(sales_line(16, "x"), TD, ";"), g));
  EXPECT_EQ(g.ticket, 45);
  EXPECT_FALSE(read_group(TD, FILTRE_DONNNE(sales_line(3, "x"), TD, ";"), g));
  EXPECT_FALSE(read_group(TD, FILTRE_DONNNE("04/06/2010;17", TD, ";"), g));
}

TEST(ImportLine, WholeNumbersAndYears) {
  int64_t v = 0;
  EXPECT_TRUE(parse_whole("  -42 ", v));
  EXPECT_EQ(v, -42);
  // Blanks around the number are allowed but blanks inside are not, and a number of sixteen digits
  // is refused.
  for (const char* bad : {"", "-", "4 2", "1.0", "1234567890123456"}) EXPECT_FALSE(parse_whole(bad, v)) << bad;
  for (const char* good : {"4/6/2010", "04/06/2010"}) EXPECT_TRUE(has_four_digit_year(good)) << good;
  for (const char* bad : {"04/06/10", "004/06/2010", "04-06-2010", "2010/06", "a4/06/2010"})
    EXPECT_FALSE(has_four_digit_year(bad)) << bad;
}

TEST(ImportLine, ComparesTicketsOnTheFieldsTheFileCarries) {
  // Ticket fields as a line carries them; fill_ticket copies them into the stored ticket and sets
  // MAJ to 2.
  TicketFields line{
      3, 150, {Text<3>("ESP"), Text<3>("CB"), Text<3>(""), Text<3>("")}, {1000, 500, 0, 0}, Text<20>("ticket")};
  DebitRecord stored{};
  stored.NO_DEBIT = 9;
  stored.NO_CLIENT = 4;
  fill_ticket(stored, line);
  EXPECT_EQ(stored.MAJ, 2);
  EXPECT_EQ(stored.NO_CLIENT, 4u);  // a field the file does not carry stays
  EXPECT_TRUE(same_ticket(stored, line));
  // Changing any one carried field (the code, a payment amount, a payment type or the label) makes
  // the tickets differ.
  for (auto change : std::vector<void (*)(DebitRecord&)>{
           [](DebitRecord& t) { t.CODE_DEB = 4; }, [](DebitRecord& t) { t.MONTANT4.units = 1; },
           [](DebitRecord& t) { t.TYPE_REG2 = "CHQ"; }, [](DebitRecord& t) { t.LIB = "autre"; }}) {
    DebitRecord changed = stored;
    change(changed);
    EXPECT_FALSE(same_ticket(changed, line));
  }
}

TEST(ImportLine, ComparesDetailLinesButNotTheirNumbersOrState) {
  DetvteRecord a{};
  a.QTE = 2;
  a.LIB = "article";
  DetvteRecord b = a;
  b.MAJ = 2, b.NO_DETVTE = 7, b.NO_DEBIT = 3;
  // MAJ, NO_DETVTE and NO_DEBIT stay out of the comparison, while TAILLE and PVT count.
  EXPECT_TRUE(same_detail_line(a, b));
  b.TAILLE = 1;
  EXPECT_FALSE(same_detail_line(a, b));
  b = a, b.PVT.units = 1;
  EXPECT_FALSE(same_detail_line(a, b));
}

TEST(ImportLine, StockCountersStopAtZeroAndAtTheirLimit) {
  struct Case {
    uint16_t counter;
    int64_t q;
    uint16_t after;
  };
  // Each case moves the counter by q and clamps the result to 0..65535: 5 - 9 gives 0, and 65530 +
  // 10 gives 65535.
  const Case cases[] = {{5, 3, 8},  {5, -3, 2},         {5, -5, 0},        {5, -9, 0},
                        {0, -1, 0}, {65530, 10, 65535}, {65535, 1, 65535}, {7, 0, 7}};
  for (const Case& c : cases) EXPECT_EQ(stock_counter_moved(c.counter, c.q), c.after) << c.counter << " " << c.q;
}

}  // namespace
}  // namespace plugin
