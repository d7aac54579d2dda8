// The import never loses data and never reports a failure as success: damaged or
// foreign files, failed writes, refused lines, counters and lines removed at the source.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/store/record_store.h"
#include "tests/interchange/import_fixture.h"
#include "tests/other_workstation.h"

namespace plugin {
namespace {

// The records the import writes, counted.
struct Counts {
  // Counted in ENTVTE, DEBIT and DETVTE: sales days, tickets and detail lines.
  int64_t days, tickets, lines;
  bool operator==(const Counts&) const = default;
};

class ImportSafety : public Import {
 protected:
  Counts counts() {
    Counts c{};
    // Each file is taken with use_file and given back with release_file around its count.
    for (auto [file, n] : {std::pair{&ENTVTE, &c.days}, std::pair{&DEBIT, &c.tickets}, std::pair{&DETVTE, &c.lines}}) {
      use_file(*file);
      *n = file->records();
      release_file(*file);
    }
    return c;
  }
  uint8_t import_file(const std::string& path) {
    uint8_t error = 0;
    IMPORTVENTE(path, "DEF", 1, 0, error, 0, 0);
    return error;
  }
  // The quantity sold of the only article record.
  int sold() {
    use_file(ARTICLE);
    json a = dump(ARTICLE);
    release_file(ARTICLE);
    // -1 tells an empty ARTICLE file apart from a count of 0.
    return a.empty() ? -1 : a[0]["QTE_VENDUE"].get<int>();
  }
  // One detail line of store 12, till 1. The quantity goes in column 16, 10 per unit in column 17
  // and the total in column 18. paid is the ESP amount, the bar code 3612345678901 sits in column
  // 22 and position in column 26.
  static std::string sale(int ticket, int quantity, int position, const char* paid) {
    return "04/06/2010;12;1;" + std::to_string(ticket) + ";0;0;ESP;" + paid + ";;0;;0;;0;0;" +
           std::to_string(quantity) + ";10;" + std::to_string(quantity * 10) + ";5;12;0;3612345678901;10:00:00;;x;" +
           std::to_string(position);
  }
};

TEST_F(ImportSafety, FilesThatCannotBeImportedChangeNothing) {
  // A first good import gives the store data that each refused file must leave untouched.
  ASSERT_EQ(import(kFile), 0);
  const Counts before = counts();
  new_log_lines();
  // A folder with a file's name, a line with a two-digit year and an accounting file of three
  // columns: each must be refused as a whole.
  std::filesystem::create_directory("folder.txt");
  write("year.txt", {"04/06/10;00012;1;5;3;0.5;ESP;20;CB;12.5;;0;;0;4;2;19.9;39.8;9.95;12;0;0;10:31:05;T;D;1"});
  write("accounting.csv", {"E;20100604;012", "D;01;0000000005;0;;", "A;000002;0000001990;0000003980"});
  struct Case {
    const char* file;
    std::string first_log_line;  // its beginning
  };
  const Case cases[] = {
      {"folder.txt", "Erreur d'ouverture du fichier folder.txt : "},
      {"/dev/null", "Erreur d'ouverture du fichier /dev/null : Not an ordinary file"},
      {"missing.txt", "Erreur d'ouverture du fichier missing.txt : File Not Found"},
      {"year.txt",
       "Erreur : le fichier year.txt n'est pas un fichier de ventes (ligne 1 : la colonne 1 n'est pas "
       "une date : 04/06/10)"},
      {"accounting.csv",
       "Erreur : le fichier accounting.csv n'est pas un fichier de ventes (ligne 1 : 3 colonnes "
       "au lieu de 26)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(import_file(c.file), 1) << c.file;
    EXPECT_EQ(GlobalResponse, kRequestCancelled) << c.file;
    std::vector<std::string> log = new_log_lines();
    ASSERT_EQ(log.size(), 1u) << c.file;
    // rfind at 0 checks that the log line starts with the expected text; for folder.txt the
    // system's reason after the colon is not compared.
    EXPECT_EQ(log[0].rfind(c.first_log_line, 0), 0u) << log[0];
    EXPECT_EQ(counts(), before) << c.file;
  }
  EXPECT_TRUE(std::filesystem::is_directory("folder.txt"));
  // A failed open creates no file.
  EXPECT_FALSE(file_exists("missing.txt"));
}

TEST_F(ImportSafety, EveryLineEndAndAByteOrderMarkReadTheSameLines) {
  // After the first import every variant carries the same data, so a correct read finds nothing to
  // add, change or delete.
  ASSERT_EQ(import(kFile), 0);
  auto joined = [](const char* end) {
    std::string text;
    for (const std::string& l : kFile) text += l + end;
    return text;
  };
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"LF", joined("\n")},
      {"CR", joined("\r")},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + joined("\r\n")},
      {"no end on the last line", joined("\r\n").substr(0, joined("\r\n").size() - 2)},
  };
  for (const auto& f : files) {
    new_log_lines();
    std::ofstream("variant.txt", std::ios::binary) << f.text;
    EXPECT_EQ(import_file("variant.txt"), 0) << f.name;
    std::vector<std::string> log = new_log_lines();
    // Each run writes two log lines, and the second is the summary of zero changes.
    ASSERT_EQ(log.size(), 2u) << f.name;
    EXPECT_EQ(log[1],
              "Bilan : 0 journées ajoutées ; débits : 0 ajoutés, 0 modifiés, 0 supprimés ; détails vente : 0 "
              "ajoutés, 0 modifiés, 0 supprimés ; articles : 0 compteurs de stock modifiés")
        << f.name;
  }
}

TEST_F(ImportSafety, DatesOfTheHostAndTextsWithoutControlCharacters) {
  auto line = [](const std::string& date, const std::string& label) {
    return date + ";12;1;1;0;0;ESP;1;;0;;0;;0;0;1;1;1;0;;0;9999999999999;10:00:00;" + label + ";x;1";
  };
  std::string nul_label = "Tic";
  nul_label += '\0';
  nul_label += "ket";
  // The two dates before 28/12/1800 are refused, so the run reports an error while the other two
  // lines are stored.
  EXPECT_EQ(import({line("01/01/1700", "a"), line("27/12/1800", "b"), line("28/12/1800", "c\x1b[2J"),
                    line("04/06/2010", nul_label)}),
            1);
  std::vector<std::string> log = new_log_lines();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1], "Erreur ligne 1 : la colonne 1 n'est pas une date : 01/01/1700, la ligne est ignorée");
  EXPECT_EQ(log[2], "Erreur ligne 2 : la colonne 1 n'est pas une date : 27/12/1800, la ligne est ignorée");
  use_file(DEBIT);
  json tickets = dump(DEBIT);
  release_file(DEBIT);
  ASSERT_EQ(tickets.size(), 2u);
  // Control characters in a label become spaces: the escape byte and the NUL each turn into one
  // space.
  EXPECT_EQ(tickets[0]["LIB"], "c [2J");
  EXPECT_EQ(tickets[1]["LIB"], "Tic ket");
}

TEST_F(ImportSafety, ARefusedLastLineNeverDeletesItsStoredTicket) {
  const std::vector<std::string> file = {sale(9, 1, 1, "10"), sale(10, 1, 1, "10"),
                                         "04/06/2010;12;2;1;0;0;ESP;0;;0;;0;;0;0;0;0;0;0;;0;0;00:00:00;;;0"};
  ASSERT_EQ(import(file), 0);
  std::vector<std::string> damaged = file;
  // The nine characters ";1;10;10;" hold columns 16 to 18, so the x lands in column 16, the
  // quantity.
  damaged[1].replace(damaged[1].find(";1;10;10;"), 9, ";x;10;10;");  // column 16 of ticket 10
  new_log_lines();
  EXPECT_EQ(import(damaged), 1);
  for (const std::string& l : new_log_lines()) EXPECT_EQ(l.find("Suppression"), std::string::npos) << l;
  // Ticket 10 stays stored though its line was refused: one day, three tickets and the two lines
  // of the first import.
  EXPECT_EQ(counts(), (Counts{1, 3, 2}));
}

TEST_F(ImportSafety, ARefusedLineNeverMakesItsTicketsLinesSurplus) {
  const std::vector<std::string> file = {sale(6, 1, 1, "60"), sale(6, 2, 2, "60"), sale(6, 3, 3, "60"),
                                         sale(7, 1, 1, "10")};
  ASSERT_EQ(import(file), 0);
  std::vector<std::string> damaged = file;
  // An hour of 99 refuses the third line of ticket 6.
  damaged[2].replace(damaged[2].find("10:00:00"), 8, "99:99:99");  // line 3 of ticket 6
  EXPECT_EQ(import(damaged), 1);
  for (const std::string& l : new_log_lines()) EXPECT_EQ(l.find("Suppression"), std::string::npos) << l;
  // Ticket 6 keeps all three stored lines, because the refused third line is not taken as gone
  // from the source.
  EXPECT_EQ(counts(), (Counts{1, 2, 4}));
}

TEST_F(ImportSafety, TheFirstFailedWriteTakesTheWholeRunBack) {
  ASSERT_EQ(import(kFile), 0);
  const Counts before = counts();
  const int sold_before = sold();
  // The disk refuses the ticket 7 (as a full disk or a read-only database would).
  RecordStore::close();
  {
    // The trigger is made over another connection, which the block closes before the import
    // starts.
    testing_support::OtherWorkstation db;
    // The same refusal in PostgreSQL or SQLite syntax: inserting a DEBIT with NO_TICKET 7 raises
    // an error.
    ASSERT_TRUE(db.exec(db.on_postgresql() ? "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                             "$$BEGIN RAISE EXCEPTION 'refused'; END$$; "
                                             "CREATE TRIGGER refuse BEFORE INSERT ON \"DEBIT\" FOR EACH ROW "
                                             "WHEN (NEW.\"NO_TICKET\" = 7) EXECUTE FUNCTION refuse()"
                                           : "CREATE TRIGGER refuse BEFORE INSERT ON DEBIT WHEN NEW.NO_TICKET = 7 "
                                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  new_log_lines();
  // Tickets 5 and 6 come before the refused 7, and the test expects their changes taken back too.
  std::vector<std::string> file = {sale(5, 2, 1, "20"), sale(6, 1, 1, "10"), sale(7, 1, 1, "10"), sale(8, 1, 1, "10")};
  EXPECT_EQ(import(file), 1);
  EXPECT_EQ(GlobalResponse, kRequestCancelled);
  std::vector<std::string> log = new_log_lines();
  std::vector<std::string> errors;
  for (const std::string& l : log)
    if (l.rfind("Erreur", 0) == 0) errors.push_back(l);
  // There is only one Erreur line, so the run stops at its first failed write.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Erreur debit ", 0), 0u) << errors[0];
  EXPECT_EQ(log.back(), "Importation annulée : aucune modification n'est enregistrée");
  EXPECT_EQ(counts(), before);
  EXPECT_EQ(sold(), sold_before);  // the counters as the first import left them
}

TEST_F(ImportSafety, AReturnCorrectedIntoASaleCountsOnlyTheSale) {
  // A return on an empty counter moves nothing; corrected into a sale, it gives back
  // nothing and the sale counts 1.
  ASSERT_EQ(import({sale(1, -1, 1, "-10")}), 0);
  // Re-importing a ticket replaces its earlier quantity. The return moved nothing on an empty
  // counter, so the sale then counts 1, and a quantity of 3 counts 3, not 4.
  EXPECT_EQ(sold(), 0);
  ASSERT_EQ(import({sale(1, 1, 1, "10")}), 0);
  EXPECT_EQ(sold(), 1);
  ASSERT_EQ(import({sale(1, 3, 1, "30")}), 0);
  EXPECT_EQ(sold(), 3);
}

TEST_F(ImportSafety, ALineRemovedAtTheSourceGoesHereToo) {
  ASSERT_EQ(import({sale(1, 1, 1, "60"), sale(1, 2, 2, "60"), sale(1, 3, 3, "60")}), 0);
  EXPECT_EQ(sold(), 6);
  new_log_lines();
  // The store took the third line back: the ticket now has two lines and pays 30.
  EXPECT_EQ(import({sale(1, 1, 1, "30"), sale(1, 2, 2, "30")}), 0);
  std::vector<std::string> log = new_log_lines();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], "Modification du débit de la Vente du 04/06/2010 magasin 12 caisse 1 débit 1");
  EXPECT_EQ(log[2], "Suppression du détail vente n° 3 de la Vente du 04/06/2010 magasin 00012 caisse 1 débit 1");
  EXPECT_EQ(log[3],
            "Bilan : 0 journées ajoutées ; débits : 0 ajoutés, 1 modifiés, 0 supprimés ; détails vente : 0 "
            "ajoutés, 0 modifiés, 1 supprimés ; articles : 1 compteurs de stock modifiés");
  EXPECT_EQ(counts(), (Counts{1, 1, 2}));
  // The removed line's 3 units come off the counter: 6 - 3.
  EXPECT_EQ(sold(), 3);
  use_file(OBJECTIF);
  json objectives = dump(OBJECTIF);
  release_file(OBJECTIF);
  // The objective's achieved amount follows the ticket's new total of 30.
  EXPECT_FLOAT_EQ(objectives[0]["REALISE"].get<float>(), 30.0f);
}

TEST_F(ImportSafety, ATicketDeletedByTheGroupCleanUpLeavesTheCountersAsTheyAre) {
  // Tickets 1 and 2 of till 1; then a file of ticket 1 and a ticket of till 2: ticket 2
  // goes with its line, and (as the Parts say) the counters keep its sale.
  const std::string till2 = "04/06/2010;12;2;1;0;0;ESP;0;;0;;0;;0;0;0;0;0;0;;0;0;00:00:00;;;0";
  ASSERT_EQ(import({sale(1, 1, 1, "10"), sale(2, 2, 1, "20"), till2}), 0);
  EXPECT_EQ(sold(), 3);
  EXPECT_EQ(import({sale(1, 1, 1, "10"), till2}), 0);
  // Ticket 2 goes with its line while till 2's ticket stays, and the sold count keeps ticket 2's 2
  // units.
  EXPECT_EQ(counts(), (Counts{1, 2, 1}));
  EXPECT_EQ(sold(), 3);
}

// A file of one line of 100 MB: the line is refused by its number and read past; the
// memory of the process stays far below the line's size.
TEST_F(ImportSafety, ALineOfAHundredMegabytesKeepsMemoryFlat) {
  {
    std::ofstream out("huge.txt", std::ios::binary);
    out << kFile[0] << "\r\n";
    std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) out << chunk;
    out << "\r\n" << kFile[3] << "\r\n";
  }
  // The store is closed before the fork, so no open connection is carried into the child.
  RecordStore::close();
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // The import runs in a child so that ru_maxrss, the peak resident size in KiB on Linux, measures
  // that run alone.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rusage before {
    }, after{};
    getrusage(RUSAGE_SELF, &before);
    install_headless();
    LOGBOTNAMEFILE();
    uint8_t error = 0;
    IMPORTVENTE("huge.txt", "DEF", 1, 0, error, 0, 0);
    getrusage(RUSAGE_SELF, &after);
    long grown_kb = after.ru_maxrss - before.ru_maxrss;
    if (::write(pipe_fds[1], &grown_kb, sizeof grown_kb) != sizeof grown_kb) _exit(2);
    // The exit status carries the import's error flag back to the parent.
    _exit(error);
  }
  ::close(pipe_fds[1]);  // a child that dies before it writes ends the read
  long grown_kb = -1;
  ASSERT_EQ(::read(pipe_fds[0], &grown_kb, sizeof grown_kb), ssize_t(sizeof grown_kb));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);  // the long line is an error line
  // The peak may grow by less than 64 MiB, while the line alone is 100 MiB.
  EXPECT_LT(grown_kb, 64 * 1024) << grown_kb << " KiB";
  EXPECT_EQ(counts(), (Counts{1, 2, 1}));  // the two good lines
}

}  // namespace
}  // namespace plugin
