// The interchange import: lines into sales days, tickets and detail lines, stock
// counters and daily totals, inside one transaction.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/base/error_state.h"
#include "host/base/globals.h"
#include "host/base/picture.h"
#include "host/library/log_library.h"
#include "host/runtime/paths.h"
#include "host/store/record_json.h"
#include "host/store/record_store.h"
#include "host/window/headless.h"
#include "interchange/line_splitter.h"
#include "plugin/procedures.h"
#include "tests/export_compta/sales_day_fixture.h"
#include "tests/interchange/import_fixture.h"
#include "tests/other_workstation.h"

namespace plugin {
namespace {

using namespace host;
using json = nlohmann::json;

TEST(LineSplitter, SplitsAtSeparatorsOutsideQuotes) {
  struct Case {
    std::string line;
    int count;
    std::vector<std::string> fields;  // the first fields
  };
  const Case cases[] = {
      {"a;b;c", 3, {"a", "b", "c"}},
      {" a ; b   ", 2, {"a", "b"}},
      {"a;;c", 3, {"a", "", "c"}},
      {"\"x;y\";z", 2, {"x;y", "z"}},    // quotes around a field go, its separator stays
      {"a;\"b\"", 2, {"a", "\"b\""}},    // the last field keeps its quotes
      {"a;b\"c;d", 2, {"a", "b\"c;d"}},  // an open quote holds the rest together
      {"\"12' b\";c", 2, {"12' b", "c"}},
      {"", 1, {""}},
      {std::string(45, 'x') + ";y", 2, {std::string(40, 'x'), "y"}},
  };
  for (const Case& c : cases) {
    LineFields td;
    EXPECT_EQ(FILTRE_DONNNE(c.line, td, ";"), c.count) << c.line;
    for (size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(std::string(td[i].clipped()), c.fields[i]) << c.line;
  }
  // More than 40 fields: the count says so, the first 40 are kept.
  std::string many;
  for (int i = 1; i <= 45; ++i) many += std::to_string(i) + ";";
  LineFields td;
  EXPECT_EQ(FILTRE_DONNNE(many, td, ";"), 46);
  EXPECT_EQ(std::string(td[39].clipped()), "40");
}

TEST_F(Import, BuildsDaysTicketsLinesCountersAndTotals) {
  EXPECT_EQ(import(kFile), 0);
  EXPECT_EQ(GlobalResponse, kRequestCompleted);
  use_file(ENTVTE);
  json days = dump(ENTVTE);
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0]["DATE_ENT"], "2010-06-04");
  EXPECT_EQ(days[0]["CODE_MAG"], 12);
  EXPECT_EQ(days[0]["ETAT"], 2);
  EXPECT_EQ(days[0]["NO_ENT"], 1);
  json tickets = dump(DEBIT);
  ASSERT_EQ(tickets.size(), 2u);
  EXPECT_EQ(tickets[0]["NO_TICKET"], 5);
  EXPECT_EQ(tickets[0]["CODE_DEB"], 3);
  EXPECT_EQ(tickets[0]["RENDU"], "0.50");
  EXPECT_EQ(tickets[0]["TYPE_REG2"], "CB");
  EXPECT_EQ(tickets[0]["MONTANT2"], "12.50");
  EXPECT_EQ(tickets[0]["LIB"], "Ticket 5");
  EXPECT_EQ(tickets[0]["MAJ"], 2);
  EXPECT_EQ(tickets[1]["NO_TICKET"], 6);
  EXPECT_EQ(tickets[1]["MONTANT1"], "0.00");
  json lines = dump(DETVTE);
  ASSERT_EQ(lines.size(), 3u);
  // Resolved by the bar code of column 22: its model gives the sub-family.
  EXPECT_EQ(lines[0]["TYPE"], 0);
  EXPECT_EQ(lines[0]["CODE_EAN"], 3612345678901);
  EXPECT_EQ(lines[0]["NO_CRITMOD"], 1001);
  EXPECT_EQ(lines[0]["CODE_RFS"], "12");
  EXPECT_EQ(lines[0]["CODE_VEND"], 4);
  EXPECT_EQ(lines[0]["PA"], "9.95");
  EXPECT_EQ(lines[0]["HEURE"], "10:31:05");
  EXPECT_EQ(lines[0]["LIB"], "Derby 012");
  EXPECT_EQ(lines[0]["MAJ"], 2);
  EXPECT_EQ(lines[1]["QTE"], -1);
  // An unknown bar code: another type, the default sub-family.
  EXPECT_EQ(lines[2]["TYPE"], 1);
  EXPECT_EQ(lines[2]["CODE_EAN"], 0);
  EXPECT_EQ(lines[2]["CODE_RFS"], "DEF");
  // Two pairs sold at a discount (2 x 19.90 is 39.80: no discount) then one returned.
  json articles = dump(ARTICLE);
  ASSERT_EQ(articles.size(), 1u);
  EXPECT_EQ(articles[0]["QTE_VENDUE"], 1);
  EXPECT_EQ(articles[0]["QTE_REMISE"], 0);
  EXPECT_EQ(articles[0]["PTR_VTE"], 1);
  EXPECT_EQ(articles[0]["DATE_DER_VTE"], "2010-06-04");
  // The day's realised amount is the sum of its lines, the change given left out.
  json objectives = dump(OBJECTIF);
  ASSERT_EQ(objectives.size(), 1u);
  EXPECT_FLOAT_EQ(objectives[0]["REALISE"].get<float>(), 32.0f);
  release_file(ENTVTE);
  EXPECT_EQ(new_log_lines(), (std::vector<std::string>{"Importation de : in.txt",
                                                       "Bilan : 1 journées ajoutées ; débits : 2 ajoutés, 0 modifiés, "
                                                       "0 supprimés ; détails vente : 3 ajoutés, 0 modifiés, 0 "
                                                       "supprimés ; articles : 1 compteurs de stock modifiés"}));
}

TEST_F(Import, ReimportingChangesNothingUnlessTheFileChanged) {
  ASSERT_EQ(import(kFile), 0);
  new_log_lines();
  EXPECT_EQ(import(kFile), 0);
  EXPECT_EQ(new_log_lines(), (std::vector<std::string>{"Importation de : in.txt",
                                                       "Bilan : 0 journées ajoutées ; débits : 0 ajoutés, 0 modifiés, "
                                                       "0 supprimés ; détails vente : 0 ajoutés, 0 modifiés, 0 "
                                                       "supprimés ; articles : 0 compteurs de stock modifiés"}));
  // A changed payment and a changed line: one modification line each.
  std::vector<std::string> changed = kFile;
  for (int i = 1; i < 3; ++i) changed[i].replace(changed[i].find(";ESP;20;"), 8, ";ESP;30;");
  changed[0] =
      "04/06/2010;00012;1;5;3;0.5;ESP;30;CB;12.5;;0;;0;4;3;19.9;59.7;9.95;12;2000001001028;3612345678901;"
      "10:31:05;Ticket 5;Derby 012;1";
  EXPECT_EQ(import(changed), 1);  // the ticket no longer balances: see the synchronisation line
  std::vector<std::string> log = new_log_lines();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1], "Modification du débit de la Vente du 04/06/2010 magasin 00012 caisse 1 débit 5");
  EXPECT_EQ(log[2], "Modification du détail vente n° 1 de la Vente du 04/06/2010 magasin 00012 caisse 1 débit 5");
  EXPECT_EQ(log[3], "Erreur de synchro débit de la Vente du 04/06/2010 magasin 12 caisse 1 débit 5");
}

TEST_F(Import, ARewrittenLineGivesItsQuantityBackFirst) {
  auto sale = [](int quantity, int position) {
    return "04/06/2010;12;1;1;0;0;ESP;0;;0;;0;;0;0;" + std::to_string(quantity) + ";10;" +
           std::to_string(quantity * 10) + ";5;12;0;3612345678901;10:00:00;;x;" + std::to_string(position);
  };
  auto sold = [this] {
    use_file(ARTICLE);
    json a = dump(ARTICLE);
    release_file(ARTICLE);
    return a.empty() ? -1 : a[0]["QTE_VENDUE"].get<int>();
  };
  import({sale(2, 1)});
  EXPECT_EQ(sold(), 2);
  import({sale(3, 1)});  // the same line, now 3 pairs: as if only 3 had been sold
  EXPECT_EQ(sold(), 3);
  import({sale(3, 1), sale(-5, 2)});  // a return of more than was sold stops at 0
  EXPECT_EQ(sold(), 0);
}

TEST_F(Import, LinesOfANewTicketAtAnyPosition) {
  // Within one file: position 2 of a new ticket comes first and becomes its first line;
  // position 1 then finds that line and rewrites it, twice.
  auto line = [](int quantity, int position) {
    return "04/06/2010;12;1;1;0;0;ESP;0;;0;;0;;0;0;" + std::to_string(quantity) + ";10;" +
           std::to_string(quantity * 10) + ";5;12;0;3612345678901;10:00:00;;x;" + std::to_string(position);
  };
  import({line(4, 2), line(2, 1), line(3, 1), line(1, 2)});
  use_file(DETVTE);
  json lines = dump(DETVTE);
  release_file(DETVTE);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["QTE"], 3);
  EXPECT_EQ(lines[1]["QTE"], 1);
  use_file(ARTICLE);
  EXPECT_EQ(dump(ARTICLE)[0]["QTE_VENDUE"], 4);  // 3 + 1: the replaced 4 and 2 were given back
  release_file(ARTICLE);
}

TEST_F(Import, UnresolvedArticlesTakeTheFileSubFamilyWhenAsked) {
  // Column 20 "ACC" exists here; "ZZZ" does not; bar code 3000000000002 has a criterion
  // whose model is missing (an error, booked as unresolved).
  std::vector<std::string> lines = {
      "04/06/2010;12;1;1;0;0;ESP;3;;0;;0;;0;0;1;1;1;0;ACC;0;9999999999999;10:00:00;;A;1",
      "04/06/2010;12;1;1;0;0;ESP;3;;0;;0;;0;0;1;1;1;0;ZZZ;0;9999999999999;10:00:00;;B;2",
      "04/06/2010;12;1;1;0;0;ESP;3;;0;;0;;0;0;1;1;1;0;ACC;0;3000000000002;10:00:00;;C;3",
  };
  EXPECT_EQ(import(lines, 1, 1), 1);
  use_file(DETVTE);
  json stored = dump(DETVTE);
  release_file(DETVTE);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0]["CODE_RFS"], "ACC");
  EXPECT_EQ(stored[1]["CODE_RFS"], "DEF");
  EXPECT_EQ(stored[2]["CODE_RFS"], "ACC");
  EXPECT_EQ(stored[2]["TYPE"], 1);
  std::vector<std::string> log = new_log_lines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], "Erreur modèle Vente du 04/06/2010 magasin 12 caisse 1 débit 1");
  EXPECT_EQ(log[2],
            "Bilan : 1 journées ajoutées ; débits : 1 ajoutés, 0 modifiés, 0 supprimés ; détails vente : 3 "
            "ajoutés, 0 modifiés, 0 supprimés ; articles : 0 compteurs de stock modifiés");
}

TEST_F(Import, TheEndOfAGroupDeletesTheTicketsAfterItsHighestOne) {
  auto ticket = [](int till, int number) {
    return "04/06/2010;12;" + std::to_string(till) + ";" + std::to_string(number) +
           ";0;0;ESP;1;;0;;0;;0;0;1;1;1;0;;0;9999999999999;10:00:00;;x;1";
  };
  ASSERT_EQ(import({ticket(1, 1), ticket(1, 2), ticket(1, 3), ticket(2, 1)}), 0);
  new_log_lines();
  // Tickets 2 then 1 (out of order), then till 2: ticket 3 goes, ticket 2 stays.
  ASSERT_EQ(import({ticket(1, 2), ticket(1, 1), ticket(2, 1)}), 0);
  std::vector<std::string> log = new_log_lines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], "Suppression du débit de la Vente du 04/06/2010 magasin 12 caisse 1 débit 3");
  EXPECT_EQ(log[2],
            "Bilan : 0 journées ajoutées ; débits : 0 ajoutés, 0 modifiés, 1 supprimés ; détails vente : 0 "
            "ajoutés, 0 modifiés, 1 supprimés ; articles : 0 compteurs de stock modifiés");
  use_file(DEBIT);
  json tickets = dump(DEBIT);
  release_file(DEBIT);
  EXPECT_EQ(tickets.size(), 3u);
  use_file(DETVTE);
  EXPECT_EQ(DETVTE.records(), 3);
  release_file(DETVTE);
}

TEST_F(Import, BadLinesAreRefusedWithTheirReason) {
  const std::string good = kFile[3];
  std::vector<std::string> lines = {
      "04/06/2010;12;1;6",                                                        // 2: too few columns
      "31/02/2010;00012;1;6;0;0;ESP;0.5;;0;;0;;0;0;0;0;0;0;;0;0;00:00:00;;;0",    // 3: not a date
      "04/06/2010;00012;300;6;0;0;ESP;0.5;;0;;0;;0;0;0;0;0;0;;0;0;00:00:00;;;0",  // 4: till above 255
      "04/06/2010;00012;1;6;0;0;ESP;0.5;;0;;0;;0;0;x;0;0;0;;0;0;00:00:00;;;1",    // 5: quantity
      "04/06/2010;00012;1;6;0;0;ESP;1,5;;0;;0;;0;0;0;0;0;0;;0;0;00:00:00;;;0",    // 6: amount
      "04/06/2010;00012;1;6;0;0;ESP;0.5;;0;;0;;0;0;0;0;0;0;;0;0;25:00:00;;;0",    // 7: time
      "04/06/2010;70000;1;6;0;0;ESP;0.5;;0;;0;;0;0;0;0;0;0;;0;0;00:00:00;;;0",    // 8: store
  };
  lines.insert(lines.begin(), good);
  EXPECT_EQ(import(lines), 1);
  std::vector<std::string> log = new_log_lines();
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[1], "Erreur ligne 2 : 4 colonnes au lieu de 26, la ligne est ignorée");
  EXPECT_EQ(log[2], "Erreur ligne 3 : la colonne 1 n'est pas une date : 31/02/2010, la ligne est ignorée");
  EXPECT_EQ(log[3], "Erreur ligne 4 : la colonne 3 dépasse sa zone : 300, la ligne est ignorée");
  EXPECT_EQ(log[4], "Erreur ligne 5 : la colonne 16 n'est pas un nombre entier : x, la ligne est ignorée");
  EXPECT_EQ(log[5], "Erreur ligne 6 : la colonne 8 n'est pas un montant : 1,5, la ligne est ignorée");
  EXPECT_EQ(log[6], "Erreur ligne 7 : la colonne 23 n'est pas une heure : 25:00:00, la ligne est ignorée");
  EXPECT_EQ(log[7], "Erreur ligne 8 : la colonne 2 dépasse sa zone : 70000, la ligne est ignorée");
  use_file(DEBIT);
  EXPECT_EQ(DEBIT.records(), 1);  // the good line only
  release_file(DEBIT);
}

TEST_F(Import, AMissingFileIsAnError) {
  uint8_t error = 0;
  IMPORTVENTE("nowhere.txt", "DEF", 1, 0, error, 0, 0);
  EXPECT_EQ(error, 1);
  EXPECT_FALSE(file_exists("nowhere.txt"));
  std::vector<std::string> log = new_log_lines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Erreur d'ouverture du fichier nowhere.txt : ", 0), 0u) << log[0];
}

TEST_F(Import, AnotherProcessHoldingTheRecordsMakesTheStartFail) {
  for (RecordFile* f : RecordFile::all()) ASSERT_TRUE(f->create_storage());
  testing_support::OtherWorkstation other;
  ASSERT_TRUE(other.hold_for_writing());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(import(kFile), 1);
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 9.5);
  EXPECT_EQ(GlobalResponse, kRequestCancelled);
  other.release();
  std::vector<std::string> log = new_log_lines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Erreur de protection des fichiers|File Is Locked", 0), 0u) << log[0];
  use_file(DEBIT);
  EXPECT_EQ(DEBIT.records(), 0);
  release_file(DEBIT);
}

TEST_F(Import, AProcessKilledDuringTheImportChangesNothing) {
  // A large file: every line a new ticket of its own day.
  std::vector<std::string> lines;
  for (int i = 0; i < 300000; ++i)
    lines.push_back(FORMAT(70000 + i / 200, "@d6") + ";12;1;" + std::to_string(i % 200 + 1) +
                    ";0;0;ESP;1;;0;;0;;0;0;1;1;1;0;;0;3612345678901;10:00:00;;x;1");
  write("big.txt", lines);
  RecordStore::close();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    install_headless();
    LOGBOTNAMEFILE();
    uint8_t error = 0;
    IMPORTVENTE("big.txt", "DEF", 1, 0, error, 0, 0);
    _exit(0);
  }
  // Kill it once its transaction has written records out: on SQLite, to the database's
  // log; on a server, a second after it took the head office.
  auto wal_size = [] {
    std::error_code ec;
    auto size = std::filesystem::file_size("zabowin.db-wal", ec);
    return ec ? 0 : size;
  };
  testing_support::OtherWorkstation other;
  if (other.on_postgresql()) {
    for (int waited = 0; !other.sees_a_writer() && waited < 60000; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::seconds(1));
  } else {
    for (int waited = 0; wal_size() < (1u << 20) && waited < 60000; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the import ended before it could be killed";
  for (RecordFile* f : {&ENTVTE, &DEBIT, &DETVTE, &ARTICLE, &OBJECTIF}) {
    use_file(*f);
    EXPECT_EQ(f->records(), 0) << f->name();
    release_file(*f);
  }
}

}  // namespace
}  // namespace plugin
