// The accounting export window, driven headless as a person would use it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/base/error_state.h"
#include "host/base/globals.h"
#include "host/library/log_library.h"
#include "host/runtime/ini.h"
#include "host/runtime/paths.h"
#include "host/runtime/threads.h"
#include "host/window/headless.h"
#include "plugin/procedures.h"
#include "tests/export_compta/sales_day_fixture.h"

namespace plugin {
namespace {

using namespace host;
using testing_support::crlf_lines;

constexpr const char* kDesignedFormat = "49L(2)|M*J~Magasin~@n3@40L(2)|M*~Date de vente~@d06@";

struct Row {
  std::string store, date;
  int icon;
  bool tinted;
  bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Row& r) {
  return o << r.store << " " << r.date << " icon " << r.icon << (r.tinted ? " tinted" : "");
}

class ExportWindow : public testing_support::TempOffice {
 protected:
  void SetUp() override {
    TempOffice::SetUp();
    testing_support::load_json(testing_support::kSalesDayJson);
    // Store 15: an incomplete day, and a day without tickets; store 12: a later day.
    testing_support::load_json(R"({"ENTVTE": [
      {"NO_ENT": 3, "DATE_ENT": "2010-06-04", "CODE_MAG": 15, "ETAT": 1},
      {"NO_ENT": 4, "DATE_ENT": "2010-06-03", "CODE_MAG": 15, "ETAT": 2},
      {"NO_ENT": 5, "DATE_ENT": "2010-07-01", "CODE_MAG": 12, "ETAT": 2}]})");
    setenv("ZABOWIN_NOW", "2010-07-02T09:30:15", 1);
  }
  void TearDown() override {
    join_started_threads();
    unsetenv("ZABOWIN_NOW");
    TempOffice::TearDown();
  }
  // Opens the window, runs the script, and returns the list as it was last shown.
  std::vector<Row> session(const std::string& script, int list_height = 20) {
    HeadlessBackend& h = install_headless();
    h.set_list_height(list_height);
    EXPECT_TRUE(h.add_script_text(script));
    EXPORTVTEW();
    join_started_threads();
    EXPECT_TRUE(h.problems().empty()) << h.problems()[0];
    messages_ = h.messages();
    std::vector<Row> rows;
    for (const ListRow& r : h.list_rows("exportvteW", "LIST"))
      rows.push_back({r[0].text, r[1].text, r[0].icon, r[0].bg == 0xFEE2C9 && r[1].bg == 0xFEE2C9});
    return rows;
  }
  std::vector<ShownMessage> messages_;
};

// Changes one record of a host file in place.
template <typename Change>
void change_record(RecordFile& file, const Key& key, Change&& set_key_then_change) {
  use_file(file);
  set_key_then_change(false);
  file.get(key);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  set_key_then_change(true);
  file.put();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  release_file(file);
}

// The run logs under LOG/ whose names end with `suffix`.
int logs_ending_with(const std::string& suffix) {
  int n = 0;
  for (const FolderEntry& e : list_folder("LOG/*.*"))
    if (e.name.size() >= suffix.size() && e.name.compare(e.name.size() - suffix.size(), suffix.size(), suffix) == 0)
      ++n;
  return n;
}

TEST_F(ExportWindow, DayStatesThroughExportAndChanges) {
  // Before any export: complete days show 1, the incomplete day 2; most recent first,
  // every other row tinted.
  EXPECT_EQ(session("close\n"), (std::vector<Row>{{" 12", "01/07/2010", 1, true},
                                                  {" 12", "05/06/2010", 1, false},
                                                  {" 12", "04/06/2010", 1, true},
                                                  {" 15", "04/06/2010", 2, false},
                                                  {" 15", "03/06/2010", 1, true}}));
  EXPECT_EQ(GlobalResponse, kRequestCancelled);

  // Export June. The list is reloaded after the run: exported days show 3 (the member
  // ticket of 4 June reads as when it was written), the exported day without tickets no
  // icon. The incomplete day in the range makes it a run with errors.
  std::filesystem::create_directory("out");
  std::vector<Row> after =
      session("set DATED 01/06/2010\nset DATEF 30/06/2010\nset DOSSIER out\npress OKBUTTON\nclose\n");
  EXPECT_EQ(after, (std::vector<Row>{{" 12", "01/07/2010", 1, true},
                                     {" 12", "05/06/2010", 3, false},
                                     {" 12", "04/06/2010", 3, true},
                                     {" 15", "04/06/2010", 2, false},
                                     {" 15", "03/06/2010", 0, true}}));
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(to_utf8(messages_[0].text), "Exportation terminée dans le fichier out\\VTE20100702093015.CSV");
  std::vector<std::string> lines = crlf_lines(read_file("out/VTE20100702093015.CSV"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "E;20100604;012");
  EXPECT_EQ(logs_ending_with("E.INF"), 1);
  EXPECT_EQ(logs_ending_with("1.TXT"), 0);

  // A digit of 5 June changes, the length of a line of 4 June changes, and the exported
  // day of store 15 becomes incomplete.
  change_record(DEBIT, DEB_K_NO_DEB, [](bool found) {
    if (!found)
      DEB.NO_DEBIT = 20;
    else
      DEB.NO_TICKET = 2;
  });
  change_record(MEMBRE, MEM_K_CLIENT_MEMBRE, [](bool found) {
    if (!found)
      MEM.NO_CLIENT = 5000, MEM.NO_MEMBRE = 1;
    else
      MEM.NOM = cp("Lefèvres");
  });
  change_record(ENTVTE, EV_K_NO_ENT, [](bool found) {
    if (!found)
      EV.NO_ENT = 4;
    else
      EV.ETAT = 1;
  });
  EXPECT_EQ(session("close\n"), (std::vector<Row>{{" 12", "01/07/2010", 1, true},
                                                  {" 12", "05/06/2010", 4, false},
                                                  {" 12", "04/06/2010", 4, true},
                                                  {" 15", "04/06/2010", 2, false},
                                                  {" 15", "03/06/2010", 5, true}}));
}

TEST_F(ExportWindow, ASelectedRowGivesBothDatesAndFocusReloads) {
  // Row 2 is 5 June of store 12: the run exports that day only, into the current folder.
  std::vector<Row> rows = session("pick LIST #2\npress OKBUTTON\nfocus\nclose\n");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1].icon, 3);
  EXPECT_EQ(crlf_lines(read_file("VTE20100702093015.CSV")),
            (std::vector<std::string>{"E;20100605;012", "D;01;0000000001;0;;",
                                      "A;000001;0000003000;0000003000;3612345678901;2000001001028;12 ;09:15:00",
                                      "R;ESP;0000003000", "B;RB ;0000003000"}));
  EXPECT_EQ(logs_ending_with("O.INF"), 1);
}

// Dates typed as on the command line: "05/06/10" is 5 June 2010, not of the year 10. A
// "du" after the "au" is refused before any run: a message naming both dates, no log.
TEST_F(ExportWindow, TypedDatesReadAsTheCommandLineAndAReversedRangeIsRefused) {
  std::vector<Row> rows = session("set DATED 5/6/10\nset DATEF 2010-06-05\npress OKBUTTON\nclose\n");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1].icon, 3) << "5 June exported";
  EXPECT_EQ(logs_ending_with("O.INF"), 1);

  session("set DATED 05/06/2010\nset DATEF 04/06/10\npress OKBUTTON\nset DATEF \npress OKBUTTON\nclose\n");
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(to_utf8(messages_[0].text),
            "La date du 05/06/2010 est après la date au 04/06/2010 : aucune journée n'est entre les deux, rien n'est "
            "fait.");
  EXPECT_EQ(to_utf8(messages_[1].text),
            "La date du 05/06/2010 est après la date au (vide) : aucune journée n'est entre les deux, rien n'est "
            "fait.");
  EXPECT_EQ(logs_ending_with(".INF") + logs_ending_with(".TXT"), 1) << "only the first session's run";
}

TEST_F(ExportWindow, StatesAreComputedForTheRowsShownOnly) {
  // A list two rows high: the first page is loaded at open; scrolling loads the next
  // one, whose first row is tinted again.
  EXPECT_EQ(session("close\n", 2), (std::vector<Row>{{" 12", "01/07/2010", 1, true},
                                                     {" 12", "05/06/2010", 1, false},
                                                     {" 12", "04/06/2010", 0, false},
                                                     {" 15", "04/06/2010", 0, false},
                                                     {" 15", "03/06/2010", 0, false}}));
  EXPECT_EQ(session("scroll LIST #4\nclose\n", 2), (std::vector<Row>{{" 12", "01/07/2010", 1, true},
                                                                     {" 12", "05/06/2010", 1, false},
                                                                     {" 12", "04/06/2010", 0, false},
                                                                     {" 15", "04/06/2010", 2, true},
                                                                     {" 15", "03/06/2010", 1, false}}));
}

TEST_F(ExportWindow, OptionsComeFromTheIniFileAndGoBackAtClose) {
  const char* ini = "./zabowin.ini";
  PUTINI("exportvteW", "dossier", "exports", ini);
  PUTINI("exportvteW", "neexpo", "1", ini);
  PUTINI("exportvteW", "SelectMag", "1", ini);
  PUTINI("exportvteW", "Stmag", "0000000000001", ini);  // store 12
  PUTINI("exportvteW", "BRW1::SAVE", "1", ini);
  PUTINI("exportvteW", "BRW1::VER", "10010100", ini);  // another version of the window
  PUTINI("exportvteW", "BRW1::FORMAT", "99L|M~X~@n3@", ini);
  std::filesystem::create_directory("exports");

  // The dates are yesterday: 1 July, a day of store 12 only.
  session("press OKBUTTON\nclose\n");
  std::vector<FolderEntry> logs = list_folder("LOG/*.*");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(read_file("LOG/" + logs[0].name),
            "Exportation des ventes\n"
            "Exportation des ventes du 01/07/2010 au 01/07/2010 dans le fichier exports\\VTE20100702093015.CSV\n"
            "Exportation de la journée : 01/07/2010 Magasin : 12\n"
            "Aucune données à exporter\n");
  EXPECT_FALSE(file_exists("exports/VTE20100702093015.CSV"));
  EXPECT_EQ(to_utf8(messages_.at(0).text), "Aucune données à exporter");  // 1 July has no ticket
  EXPECT_EQ(GETINI("exportvteW", "dossier", "?", ini), "exports");
  EXPECT_EQ(GETINI("exportvteW", "neexpo", "?", ini), "1");
  EXPECT_EQ(GETINI("exportvteW", "SelectMag", "?", ini), "1");
  std::string stmag = GETINI("exportvteW", "Stmag", "?", ini);
  EXPECT_EQ(stmag, std::string(12, '0') + "1" + std::string(987, '0'));
  EXPECT_EQ(GETINI("exportvteW", "BRW1::VER", "?", ini), "11061600");
  EXPECT_EQ(GETINI("exportvteW", "BRW1::FORMAT", "?", ini), kDesignedFormat);
  EXPECT_EQ(GETINI("exportvteW", "BRW1::SAVE", "?", ini), "1");

  // A saved layout of this version is taken; Ctrl+F5 and the pop-up menu give the
  // designed columns back.
  PUTINI("exportvteW", "BRW1::FORMAT", "99L|M~X~@n3@", ini);
  session("close\n");
  EXPECT_EQ(GETINI("exportvteW", "BRW1::FORMAT", "?", ini), "99L|M~X~@n3@");
  session("key LIST CtrlF5\nclose\n");
  EXPECT_EQ(GETINI("exportvteW", "BRW1::FORMAT", "?", ini), kDesignedFormat);
  PUTINI("exportvteW", "BRW1::FORMAT", "99L|M~X~@n3@", ini);
  session("key LIST MouseRight\nanswer Restaurer les tailles des colonnes\nclose\n");
  EXPECT_EQ(GETINI("exportvteW", "BRW1::FORMAT", "?", ini), kDesignedFormat);

  // Ticking the store selection opens the host's store list; store 15 alone is chosen.
  session("tick SELECTMAG\npress NONE\npick LIST =15\npress TOGGLE\npress OKBUTTON\nclose\n");
  EXPECT_EQ(GETINI("exportvteW", "Stmag", "?", ini), std::string(15, '0') + "1" + std::string(984, '0'));
}

TEST_F(ExportWindow, AnUnwritableFolderMakesARunWithErrors) {
  session("set DATED 04/06/2010\nset DATEF 04/06/2010\nset DOSSIER nowhere\npress OKBUTTON\nclose\n");
  ASSERT_FALSE(messages_.empty());
  std::string shown = to_utf8(messages_[0].text);
  EXPECT_EQ(shown.rfind("Erreur de création du fichier d'exportation nowhere\\VTE20100702093015.CSV : ", 0), 0u)
      << shown;
  EXPECT_NE(shown.find("No such file or directory"), std::string::npos) << shown;
  EXPECT_EQ(logs_ending_with("E.INF"), 1);
  use_file(CONTROLEXPORT);
  EXPECT_EQ(CONTROLEXPORT.records(), 0);
  release_file(CONTROLEXPORT);
}

// A run whose log cannot be created, or cannot take its first line, does nothing and says
// why; a run whose log loses a line later ends with errors.
TEST_F(ExportWindow, ARunWithoutItsLogDoesNothingAndALostLineIsAnError) {
  const struct {
    const char* name;
    bool log_is_a_file;
    int64_t log_room;  // bytes the logs may take, -1 without limit
    const char* says;  // the message, when the run does nothing
  } cases[] = {
      {"LOG is not a folder", true, -1, "Not a directory"},
      {"a full disk", false, 0, "No space left on device"},
      {"the disk fills after the first line", false, 30, nullptr},
  };
  const char* script = "set DATED 04/06/2010\nset DATEF 04/06/2010\npress OKBUTTON\nclose\n";
  for (const auto& c : cases) {
    std::filesystem::remove_all("LOG");
    if (c.log_is_a_file) std::ofstream("LOG") << "not a folder";
    limit_log_writes_for_tests(c.log_room);
    session(script);
    limit_log_writes_for_tests(-1);
    use_file(CONTROLEXPORT);
    int recorded = CONTROLEXPORT.records();
    release_file(CONTROLEXPORT);
    if (c.says) {
      ASSERT_EQ(messages_.size(), 1u) << c.name;
      EXPECT_EQ(messages_[0].text, cp("Le journal du traitement ne peut pas être écrit dans le dossier LOG : ") +
                                       c.says + cp("|Le traitement n'a pas lieu."))
          << c.name;
      EXPECT_FALSE(file_exists("VTE20100702093015.CSV")) << c.name;
      EXPECT_EQ(recorded, 0) << c.name;
      if (!c.log_is_a_file) {
        EXPECT_TRUE(list_folder("LOG/*.*").empty()) << c.name;
      }
    } else {
      EXPECT_TRUE(file_exists("VTE20100702093015.CSV")) << c.name;
      EXPECT_EQ(recorded, 1) << c.name;
      EXPECT_EQ(logs_ending_with("E.INF"), 1) << c.name;
      EXPECT_EQ(logs_ending_with("O.INF"), 0) << c.name;
    }
  }
}

}  // namespace
}  // namespace plugin
