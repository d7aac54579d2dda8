// The windows on a screen (Qt, offscreen): complete runs through the real widgets.
#include <gtest/gtest.h>

#include <fstream>

#include "app/demo_data.h"
#include "app/desk.h"
#include "app/module_loader.h"
#include "export_compta/export_process.h"
#include "host/base/dates.h"
#include "host/runtime/ini.h"
#include "host/runtime/paths.h"
#include "host/runtime/threads.h"
#include "host/window/desktop/qt_backend.h"
#include "host/window/headless.h"
#include "host/window/window.h"
#include "interchange/store_mapping.h"
#include "plugin/procedures.h"
#include "tests/desktop/robot.h"
#include "tests/export_compta/sales_day_fixture.h"

namespace plugin {
namespace {

using namespace host;
using testing_support::Robot;

// Exports every day of June into "june.csv".
void plugin_export_days(uint8_t* tmag, uint8_t& error) {
  EXPORTVTE(*parse_date("2010-06-01"), *parse_date("2010-06-30"), tmag, 0, 0, "june.csv", error, 1);
}

class Desktop : public testing_support::TempOffice {
 protected:
  void SetUp() override {
    TempOffice::SetUp();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ZABOWIN_NOW", "2010-07-02T09:30:15", 1);
    static int argc = 1;
    static char name[] = "desktop_test";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(install_desktop(argc, argv));
    testing_support::load_json(testing_support::kSalesDayJson);
  }
  void TearDown() override {
    join_started_threads();
    TempOffice::TearDown();
  }
};

TEST_F(Desktop, AccountingExportRunThroughTheWidgets) {
  std::filesystem::create_directory("out");
  Robot robot;
  QString refused;
  QString before;
  robot.then("exportvteW", [&](QWidget* w) {
    Robot::type(w, "DATED", "01/06/2010");
    before = Robot::child<QLineEdit>(w, "DATEF")->text();
    Robot::type(w, "DATEF", "31/02/2010");  // not a date: refused, the old value comes back
    refused = Robot::child<QLineEdit>(w, "DATEF")->text();
    Robot::type(w, "DATEF", "30/06/2010");
    Robot::type(w, "DOSSIER", "out");
    Robot::screenshot(w, "exportvteW");
    Robot::click(w, "OKBUTTON");
  });
  robot.then("message", [](QWidget* box) {
    Robot::screenshot(box, "exportvteW-message");
    static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
  });
  robot.then("exportvteW", [](QWidget* w) {
    Robot::screenshot(w, "exportvteW-after-run");
    w->close();
  });
  robot.start();
  EXPORTVTEW();
  EXPECT_TRUE(robot.done());
  EXPECT_EQ(refused.toStdString(), before.toStdString());
  EXPECT_FALSE(before.isEmpty());
  std::vector<std::string> lines = testing_support::crlf_lines(read_file("out/VTE20100702093015.CSV"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "E;20100604;012");
  EXPECT_EQ(GETINI("exportvteW", "dossier", "?", "./zabowin.ini"), "out");
  EXPECT_EQ(list_folder("LOG/*O.INF").size(), 1u);
}

TEST_F(Desktop, TheStatusListShowsEveryState) {
  // 1 July not exported (1), 4 June of store 15 incomplete (2), 5 June exported (3),
  // 4 June of store 12 exported then changed (4), 3 June of store 15 exported then made
  // incomplete (5), 2 June of store 15 exported without tickets (0).
  testing_support::load_json(R"({"ENTVTE": [
      {"NO_ENT": 3, "DATE_ENT": "2010-06-04", "CODE_MAG": 15, "ETAT": 1},
      {"NO_ENT": 4, "DATE_ENT": "2010-06-03", "CODE_MAG": 15, "ETAT": 2},
      {"NO_ENT": 5, "DATE_ENT": "2010-07-01", "CODE_MAG": 12, "ETAT": 2},
      {"NO_ENT": 6, "DATE_ENT": "2010-06-02", "CODE_MAG": 15, "ETAT": 2}],
    "DEBIT": [{"NO_DEBIT": 40, "NO_ENT": 4, "CAISSE": 1, "NO_TICKET": 1, "TYPE_REG1": "ESP", "MONTANT1": "1.00"}]})");
  testing_support::open_export_files();
  uint8_t tmag[1000] = {}, error = 0;
  plugin_export_days(tmag, error);
  testing_support::close_export_files();
  for (auto [no_ent, field] : {std::pair{1u, 0}, std::pair{4u, 1}}) {
    use_file(ENTVTE);
    use_file(DEBIT);
    EV.NO_ENT = no_ent;
    ENTVTE.get(EV_K_NO_ENT);
    if (field == 1) {
      EV.ETAT = 1;
      ENTVTE.put();
    } else {
      DEB.NO_DEBIT = 10;
      DEBIT.get(DEB_K_NO_DEB);
      DEB.NO_TICKET = 125;
      DEBIT.put();
    }
    release_file(ENTVTE);
    release_file(DEBIT);
  }
  Robot robot;
  std::vector<int> icons;
  robot.then("exportvteW", [&](QWidget* w) {
    auto* list = Robot::child<QTreeWidget>(w, "LIST");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      icons.push_back(list->topLevelItem(i)->icon(0).isNull() ? 0 : 1);
    Robot::screenshot(w, "exportvteW-states");
    w->close();
  });
  robot.start();
  EXPORTVTEW();
  EXPECT_TRUE(robot.done());
  // Six days, five of them with an icon.
  EXPECT_EQ(icons, (std::vector<int>{1, 1, 1, 1, 1, 0}));
  HeadlessBackend& h = install_headless();
  h.set_list_height(0);
  EXPORTVTEW();
  std::vector<int> states;
  for (const ListRow& r : h.list_rows("exportvteW", "LIST")) states.push_back(r[0].icon);
  EXPECT_EQ(states, (std::vector<int>{1, 3, 4, 2, 5, 0}));
}

TEST_F(Desktop, StoreSelectionAndMappingEditor) {
  Robot robot;
  robot.then("exportvteW", [](QWidget* w) { Robot::click(w, "SELECTMAG"); });
  robot.then("L_SEL_MAG", [](QWidget* w) {
    Robot::click(w, "NONE");
    auto* list = Robot::child<QTreeWidget>(w, "LIST");
    list->setCurrentItem(list->topLevelItem(1));  // store 15
    Robot::click(w, "TOGGLE");
    Robot::screenshot(w, "L_SEL_MAG");
    Robot::click(w, "OKBUTTON");
  });
  robot.then("exportvteW", [](QWidget* w) { w->close(); });
  robot.start();
  EXPORTVTEW();
  EXPECT_TRUE(robot.done());
  EXPECT_EQ(GETINI("exportvteW", "Stmag", "?", "./zabowin.ini"), std::string(15, '0') + "1" + std::string(984, '0'));

  // The mapping editor: type a pair with Tab, move with the arrows, confirm.
  Robot editor;
  // One key at a time: the editor moves its field between two keys.
  auto typed = [&editor](const char* text, int key) {
    editor.then("SaisieList", [text, key](QWidget* w) {
      auto* edit = Robot::child<QLineEdit>(w, "EDIT");
      edit->setText(text);
      edit->setModified(true);
      Robot::key(edit, key);
    });
  };
  typed("12", Qt::Key_Tab);
  typed("112", Qt::Key_Tab);  // the new row below
  typed("15", Qt::Key_Right);
  typed("115", Qt::Key_Up);
  editor.then("SaisieList", [](QWidget* w) {
    Robot::screenshot(w, "SaisieList");
    Robot::click(w, "OKBUTTON");
  });
  editor.start();
  std::string mapping;
  SAISIELIST(mapping);
  EXPECT_TRUE(editor.done());
  EXPECT_EQ(mapping, "12\t112\t15\t115");
}

// The interchange and DXR windows run for store 12 (mapped in the editor) and store 15
// (not mapped): their files, the logs, the options in the INI file.
TEST_F(Desktop, StoreExportRunsThroughTheWidgets) {
  for (const char* name : {"GenerationDesFichier", "ExportvteSport2000"}) {
    Robot robot;
    robot.then(name, [](QWidget* w) {
      Robot::type(w, "DATEV", "05/06/2010");
      if (Robot::child<QLineEdit>(w, "IDF") != nullptr) {
        Robot::type(w, "IDF", "F1");
        Robot::type(w, "CODES", "S2K");
      }
      Robot::click(w, "BUTTON4");
    });
    robot.then("SaisieList", [](QWidget* w) {
      auto* edit = Robot::child<QLineEdit>(w, "EDIT");
      edit->setText("12");
      edit->setModified(true);
      Robot::key(edit, Qt::Key_Tab);
    });
    robot.then("SaisieList", [](QWidget* w) {
      auto* edit = Robot::child<QLineEdit>(w, "EDIT");
      edit->setText("112");
      edit->setModified(true);
      Robot::click(w, "OKBUTTON");
    });
    robot.then(name, [name](QWidget* w) {
      Robot::screenshot(w, std::string(name) + "-run");
      Robot::click(w, "OKBUTTON");
    });
    robot.then(name, [](QWidget* w) { w->close(); });
    robot.start();
    if (std::string(name) == "GenerationDesFichier")
      GENERATIONDESFICHIER();
    else
      EXPORTVTESPORT2000();
    EXPECT_TRUE(robot.done()) << name;
    join_started_threads();
    EXPECT_EQ(GETINI(name, "MappMag", "?", "./zabowin.ini"), "12\t112") << name;
  }
  EXPECT_TRUE(file_exists("VTEN0011220100702093015.txt"));
  EXPECT_TRUE(file_exists("F1      20100702093015S2K"));
  // Store 15 has no mapping: the interchange run says so; the DXR run meets no day of
  // store 15 and so no error.
  EXPECT_EQ(list_folder("LOG/*E.INF").size(), 1u);
  EXPECT_EQ(list_folder("LOG/*O.INF").size(), 1u);
}

TEST_F(Desktop, ImportRunThroughTheWidgets) {
  testing_support::load_json(R"({"SOUS_FAMILLE": [{"CODE_RFS": "DEF"}]})");
  std::ofstream("sales.txt") << "04/06/2010;12;1;9;0;0;;0;;0;;0;;0;0;0;0;0;0;;0;0;00:00:00;;;0\r\n";
  Robot robot;
  robot.then("ImportationDesVentes", [](QWidget* w) {
    Robot::type(w, "NFICHIER", "sales.txt");
    Robot::type(w, "CODE_RFS", "DEF");
    Robot::click(w, "GESTIONSTOCK");  // ticked by default: now unticked
    Robot::click(w, "OKBUTTON");
  });
  robot.then("ImportationDesVentes", [](QWidget* w) { w->close(); });
  robot.start();
  IMPORTATIONDESVENTES();
  EXPECT_TRUE(robot.done());
  EXPECT_EQ(GETINI("ImportationDesVentes", "GestionStock", "?", "./zabowin.ini"), "0");
  std::vector<FolderEntry> logs = list_folder("LOG/*O.INF");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(read_file("LOG/" + logs[0].name),
            "Exporation vers Aquitem\nImportation de : sales.txt\nBilan : 0 journées ajoutées ; débits : 1 ajoutés, 0 "
            "modifiés, 0 supprimés ; détails vente : 0 ajoutés, 0 modifiés, 0 supprimés ; articles : 0 compteurs de "
            "stock modifiés\nFin du traitement : OK\n");
  use_file(DEBIT);
  EXPECT_EQ(DEBIT.records(), 5);  // the fixture's four tickets and the imported one
  release_file(DEBIT);
}

TEST_F(Desktop, EveryOtherWindowOpensAndCloses) {
  testing_support::load_json(R"({"SOUS_FAMILLE": [{"CODE_RFS": "ACC"}, {"CODE_RFS": "DEF"}]})");
  Robot robot;
  std::string picked;
  for (const char* name : {"GenerationDesFichier", "ExportvteSport2000"})
    robot.then(name, [name](QWidget* w) {
      Robot::screenshot(w, name);
      w->close();
    });
  robot.then("ImportationDesVentes", [](QWidget* w) {
    Robot::screenshot(w, "ImportationDesVentes");
    Robot::key(Robot::child<QLineEdit>(w, "CODE_RFS"), Qt::Key_F3);
  });
  robot.then("LS_RFS", [](QWidget* w) {
    auto* list = Robot::child<QTreeWidget>(w, "LIST");
    list->setCurrentItem(list->topLevelItem(1));  // DEF
    Robot::screenshot(w, "LS_RFS");
    Robot::click(w, "SELECTBUTTON");
  });
  // The import window was there all along: its field is read once the lookup is closed.
  robot.then("gone:LS_RFS", [](QWidget*) {});
  robot.then("ImportationDesVentes", [&](QWidget* w) {
    picked = Robot::child<QLineEdit>(w, "CODE_RFS")->text().toStdString();
    w->close();
  });
  robot.start();
  GENERATIONDESFICHIER();
  EXPORTVTESPORT2000();
  IMPORTATIONDESVENTES();
  EXPECT_TRUE(robot.done());
  EXPECT_EQ(picked, "DEF");
  EXPECT_EQ(GETINI("ImportationDesVentes", "code_rfs", "?", "./zabowin.ini"), "DEF");
}

// Escape in every window is its "Fermer" (or "Annuler"): the procedure ends, its options
// are written, no window is left on the screen.
TEST_F(Desktop, EscapeClosesEveryWindowThroughItsOwnSteps) {
  const struct {
    const char* name;
    void (*procedure)();
  } windows[] = {{"exportvteW", EXPORTVTEW},
                 {"GenerationDesFichier", GENERATIONDESFICHIER},
                 {"ImportationDesVentes", IMPORTATIONDESVENTES},
                 {"ExportvteSport2000", EXPORTVTESPORT2000}};
  for (const auto& w : windows) {
    Robot robot;
    robot.then(w.name, [](QWidget* window) { Robot::key(window, Qt::Key_Escape); });
    robot.start();
    w.procedure();
    EXPECT_TRUE(robot.done()) << w.name;
    EXPECT_NE(GETINI(w.name, "Width", "", "./zabowin.ini"), "") << w.name << ": its closing steps ran";
    for (QWidget* top : QApplication::topLevelWidgets())
      EXPECT_FALSE(top->isVisible() && top->objectName() == w.name) << w.name;
  }
}

// In the mapping editor the first Escape leaves the cell being edited (what was typed
// is undone); the next one closes the list, and the parent window answers again.
TEST_F(Desktop, EscapeInTheMappingEditorLeavesTheCellFirst) {
  std::string mapping = "12\t112";
  bool edit_hidden = false;
  Robot robot;
  robot.then("SaisieList", [&](QWidget* w) {
    auto* edit = Robot::child<QLineEdit>(w, "EDIT");
    edit->setText("99");
    Robot::key(edit, Qt::Key_Escape);
  });
  robot.then("SaisieList", [&](QWidget* w) {
    edit_hidden = !Robot::child<QLineEdit>(w, "EDIT")->isVisible();
    Robot::key(w, Qt::Key_Escape);
  });
  robot.start();
  SAISIELIST(mapping);
  EXPECT_TRUE(robot.done());
  EXPECT_TRUE(edit_hidden);
  EXPECT_EQ(mapping, "12\t112");
}

// A list of 200 days scrolled to its end: every row the list shows has its state.
TEST_F(Desktop, EveryVisibleRowHasItsStateAfterScrolling) {
  std::string days;
  for (int d = 0; d < 200; ++d)
    days += std::string(d ? "," : "") + R"({"NO_ENT": )" + std::to_string(100 + d) + R"(, "DATE_ENT": ")" +
            iso_date(*parse_date("2009-01-01") + d) + R"(", "CODE_MAG": 12, "ETAT": 2})";
  testing_support::load_json(R"({"ENTVTE": [)" + days + "]}");
  int missing = -1, shown = 0;
  Robot robot;
  robot.then("exportvteW", [&](QWidget* w) {
    auto* list = Robot::child<QTreeWidget>(w, "LIST");
    list->scrollToBottom();
    QCoreApplication::processEvents();
  });
  robot.then("exportvteW", [&](QWidget* w) {
    auto* list = Robot::child<QTreeWidget>(w, "LIST");
    missing = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QRect r = list->visualItemRect(list->topLevelItem(i));
      if (!r.isValid() || r.bottom() < 0 || r.top() >= list->viewport()->height()) continue;
      ++shown;
      if (list->topLevelItem(i)->icon(0).isNull()) ++missing;
    }
    Robot::screenshot(w, "exportvteW-scrolled");
    Robot::key(w, Qt::Key_Escape);
  });
  robot.start();
  EXPORTVTEW();
  EXPECT_TRUE(robot.done());
  EXPECT_GT(shown, 3);
  EXPECT_EQ(missing, 0);
}

// A window moved and resized opens there again.
TEST_F(Desktop, AWindowMovedAndResizedReopensThere) {
  Robot first;
  first.then("ImportationDesVentes", [](QWidget* w) {
    w->move(150, 120);
    w->resize(500, 380);
    QCoreApplication::processEvents();
    Robot::key(w, Qt::Key_Escape);
  });
  first.start();
  IMPORTATIONDESVENTES();
  QRect again;
  Robot second;
  second.then("ImportationDesVentes", [&](QWidget* w) {
    again = QRect(w->pos(), w->size());
    Robot::key(w, Qt::Key_Escape);
  });
  second.start();
  IMPORTATIONDESVENTES();
  EXPECT_EQ(again.size(), QSize(500, 380));
  EXPECT_EQ(again.topLeft(), QPoint(150, 120));
}

// A refused date says why, beside the entry, and the focus stays there.
TEST_F(Desktop, ARefusedDateSaysWhy) {
  QString tip;
  bool focused = false;
  Robot robot;
  robot.then("exportvteW", [&](QWidget* w) {
    Robot::type(w, "DATEF", "31/02/2010");
    auto* edit = Robot::child<QLineEdit>(w, "DATEF");
    tip = edit->toolTip();
    focused = edit->hasFocus();
    Robot::key(w, Qt::Key_Escape);
  });
  robot.start();
  EXPORTVTEW();
  EXPECT_TRUE(tip.contains(QString::fromUtf8("n'est pas une date"))) << tip.toStdString();
  EXPECT_TRUE(focused);
}

// The progress window of a walk and the wait window of a store export, caught on the
// screen during runs on a head office big enough to show them.
TEST_F(Desktop, ProgressAndWaitWindowsDuringRunsOnABigHeadOffice) {
  for (RecordFile* f : RecordFile::all()) f->close();
  RecordStore::close();
  std::filesystem::remove("zabowin.db");
  app::DemoOptions options;
  options.stores = 4;
  options.days = 120;
  options.tickets = 40;
  options.until = *parse_date("2010-06-30");
  app::DemoSummary summary;
  std::string error;
  ASSERT_TRUE(app::make_demo_data(options, summary, error)) << error;
  bool progress_seen = false, wait_seen = false;
  Robot robot;
  robot.then("Progress", [&](QWidget* w) {
    progress_seen = true;
    Robot::screenshot(w, "Progress-run");
  });
  robot.start();
  testing_support::open_export_files();
  uint8_t failed = 0;
  plugin_export_days(nullptr, failed);
  testing_support::close_export_files();
  Robot waiting;
  waiting.then("ExportVente", [&](QWidget* w) {
    wait_seen = true;
    Robot::screenshot(w, "ExportVente-run");
  });
  waiting.start();
  uint8_t store_error = 0;
  EXPORTVENTE(*parse_date("2010-06-30"), 120, 10, store_error, "", "10\t10");
  EXPECT_TRUE(progress_seen);
  EXPECT_TRUE(wait_seen);
}

// A click on a cell of the mapping editor opens the cell under the mouse, in its column.
TEST_F(Desktop, AClickOpensTheCellUnderTheMouse) {
  std::string mapping = "12\t112\t15\t115";
  QString edited;
  Robot robot;
  robot.then("SaisieList", [](QWidget* w) {
    auto* list = Robot::child<QTreeWidget>(w, "PLIST");
    QRect cell = list->visualItemRect(list->topLevelItem(1));
    QPoint at(list->columnWidth(0) + 5, cell.center().y());
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &press);
    QCoreApplication::sendEvent(list->viewport(), &release);
  });
  robot.then("SaisieList", [&](QWidget* w) {
    edited = Robot::child<QLineEdit>(w, "EDIT")->text();
    Robot::click(w, "CANCELBUTTON");
  });
  robot.start();
  SAISIELIST(mapping);
  EXPECT_TRUE(robot.done());
  EXPECT_EQ(edited.toStdString(), "115");
}

// The desk of a test: the module loaded, its menus built.
class DeskTest : public Desktop {
 protected:
  void SetUp() override {
    Desktop::SetUp();
    std::string error;
    module_ = app::load_module(error);
    ASSERT_NE(module_, nullptr) << error;
  }
  QAction* action(app::Desk& desk, const char* name) {
    auto* found = desk.findChild<QAction*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  const app::Module* module_ = nullptr;
};

// The text of the log viewer `act` opens, then closed; empty when none opened.
QString log_shown_by(app::Desk& desk, const std::function<void()>& act) {
  act();
  QCoreApplication::processEvents();
  QString text;
  for (auto* viewer : desk.findChildren<QDialog*>("LOGVIEW"))
    if (viewer->isVisible()) {
      text = viewer->findChild<QPlainTextEdit*>()->toPlainText();
      viewer->close();
    }
  return text;
}

// Waits for `done`, letting the events (the log folder's watch) come; false after 5 s.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 100 && !done(); ++i) Robot::settle(50);
  return done();
}

// The desk's journal lists the runs newest first with their outcome and date; Enter, a
// double click and "Ouvrir le journal" show a log's text; the search box keeps the runs
// whose title or outcome holds its text; a log that appears or ends shows at once.
TEST_F(DeskTest, TheJournalListsOpensFiltersAndFollowsTheRuns) {
  std::filesystem::create_directory("LOG");
  std::ofstream("LOG/20100702-093000-001_O.INF") << "Exportation des ventes\nFin du traitement : OK\n";
  std::ofstream("LOG/20100702-094500-001_E.INF") << "Exporation vers Aquitem\nErreur ligne 3 : ...\n";
  app::Desk desk(*module_);
  desk.show();
  auto* journal = desk.findChild<QTreeWidget*>("JOURNAL");
  ASSERT_NE(journal, nullptr);
  ASSERT_EQ(journal->topLevelItemCount(), 2);
  EXPECT_EQ(journal->topLevelItem(0)->text(0).toStdString(), "02/07/2010 09:45:00");
  EXPECT_EQ(journal->topLevelItem(0)->text(1).toStdString(), "Erreurs");
  EXPECT_EQ(journal->topLevelItem(0)->text(2).toStdString(), "Exporation vers Aquitem");
  EXPECT_EQ(journal->topLevelItem(1)->text(1).toStdString(), "OK");
  EXPECT_FALSE(journal->topLevelItem(0)->icon(1).isNull());

  journal->setCurrentItem(journal->topLevelItem(0));
  QRect row = journal->visualItemRect(journal->topLevelItem(1));
  auto mouse = [&](QEvent::Type type) {
    QMouseEvent e(type, row.center(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(journal->viewport(), &e);
  };
  const struct {
    const char* how;
    std::function<void()> act;
    const char* shown;
  } ways[] = {
      {"Enter", [&] { Robot::key(journal, Qt::Key_Return); }, "Erreur ligne 3"},
      {"context menu", [&] { action(desk, "OPENLOG")->trigger(); }, "Erreur ligne 3"},
      {"double click",
       [&] {
         for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease})
           mouse(type);
       },
       "Fin du traitement : OK"},
  };
  for (const auto& way : ways) EXPECT_TRUE(log_shown_by(desk, way.act).contains(way.shown)) << way.how;
  EXPECT_TRUE(action(desk, "OPENLOG")->isEnabled());
  EXPECT_EQ(journal->contextMenuPolicy(), Qt::ActionsContextMenu);
  Robot::screenshot(&desk, "desk");

  auto* search = desk.findChild<QLineEdit*>("SEARCH");
  ASSERT_NE(search, nullptr);
  const struct {
    const char* text;
    std::vector<bool> shown;
  } searches[] = {{"aquitem", {true, false}},
                  {"ok", {false, true}},
                  {"ERREURS", {true, false}},
                  {"nulle part", {false, false}},
                  {"", {true, true}}};
  for (const auto& searched : searches) {
    search->setText(QString::fromUtf8(searched.text));
    std::vector<bool> shown;
    for (int i = 0; i < journal->topLevelItemCount(); ++i) shown.push_back(!journal->topLevelItem(i)->isHidden());
    EXPECT_EQ(shown, searched.shown) << searched.text;
  }

  // A run that starts (another workstation's, or a thread's), then ends.
  std::ofstream("LOG/20100702-100000-001_1.TXT") << "Importation des ventes\n";
  EXPECT_TRUE(eventually([&] { return journal->topLevelItemCount() == 3; }));
  EXPECT_EQ(journal->topLevelItem(0)->text(1).toStdString(), "En cours");
  std::filesystem::rename("LOG/20100702-100000-001_1.TXT", "LOG/20100702-100000-001_O.INF");
  EXPECT_TRUE(eventually([&] { return journal->topLevelItem(0)->text(1) == "OK"; }));

  // A LOG that cannot be read: the journal says so in its one row, never an empty list.
  std::filesystem::remove_all("LOG");
  std::ofstream("LOG") << "not a folder";
  desk.refresh();
  ASSERT_EQ(journal->topLevelItemCount(), 1);
  EXPECT_EQ(journal->topLevelItem(0)->text(1).toStdString(), "Illisible");
  EXPECT_TRUE(
      journal->topLevelItem(0)->text(2).startsWith(QString::fromUtf8("Le journal des traitements ne peut pas être lu")))
      << journal->topLevelItem(0)->text(2).toStdString();
}

// A second request for a window that is open brings it to the front; no second copy.
TEST_F(DeskTest, ASecondRequestRaisesTheOpenWindow) {
  app::Desk desk(*module_);
  desk.show();
  QAction* dxr = action(desk, "EXPORTVTESPORT2000");
  int copies = 0;
  bool in_front = false;
  Robot robot;
  robot.then("ExportvteSport2000", [&](QWidget*) {
    desk.activateWindow();  // the person goes back to the desk's menu
    Robot::settle(50);
    dxr->trigger();
  });
  robot.then("ExportvteSport2000", [&](QWidget* w) {
    Robot::settle(50);
    in_front = QApplication::activeWindow() == w;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top->objectName() == "ExportvteSport2000") {
        ++copies;
        Robot::key(top, Qt::Key_Escape);
      }
  });
  robot.start();
  dxr->trigger();
  EXPECT_TRUE(robot.done());
  EXPECT_EQ(copies, 1);
  EXPECT_TRUE(in_front);
}

// Ctrl+Q (Fichier > Quitter, from any window) closes the open windows through their own
// closing steps, then the desk.
TEST_F(DeskTest, QuitClosesTheOpenWindowsThenTheDesk) {
  app::Desk desk(*module_);
  desk.show();
  QAction* quit = action(desk, "QUIT");
  EXPECT_EQ(quit->shortcutContext(), Qt::ApplicationShortcut);
  Robot robot;
  robot.then("ExportvteSport2000", [&](QWidget*) { quit->trigger(); });
  robot.start();
  action(desk, "EXPORTVTESPORT2000")->trigger();
  EXPECT_TRUE(robot.done());
  EXPECT_FALSE(desk.isVisible());
  EXPECT_NE(GETINI("ExportvteSport2000", "ESelMag", "", "./zabowin.ini"), "") << "its closing steps ran";
  EXPECT_NE(GETINI("zabowin", "Width", "", "./zabowin.ini"), "") << "the desk kept its place";
}

// Every export window counts the stores its selection takes, and shows the count whole.
TEST_F(Desktop, EveryExportWindowCountsItsStoresWhole) {
  testing_support::load_json(R"({"MAGASIN": [{"CODE_MAG": 1}, {"CODE_MAG": 2}, {"CODE_MAG": 3}]})");
  std::string every(1000, '1');
  PUTINI("exportvteW", "SelectMag", "1", "./zabowin.ini");
  PUTINI("exportvteW", "Stmag", every, "./zabowin.ini");
  for (const char* section : {"GenerationDesFichier", "ExportvteSport2000"}) {
    PUTINI(section, "ESelMag", "1", "./zabowin.ini");
    PUTINI(section, "SMag", every, "./zabowin.ini");
  }
  const struct {
    const char* name;
    void (*procedure)();
  } windows[] = {{"exportvteW", EXPORTVTEW},
                 {"GenerationDesFichier", GENERATIONDESFICHIER},
                 {"ExportvteSport2000", EXPORTVTESPORT2000}};
  for (const auto& w : windows) {
    QString text;
    bool whole = false;
    Robot robot;
    robot.then(w.name, [&](QWidget* window) {
      auto* count = Robot::child<QLabel>(window, "SELCOUNT");
      text = count->text();
      QRect inside = count->contentsRect();
      whole = count->fontMetrics().horizontalAdvance(text) <= inside.width() &&
              count->fontMetrics().height() <= inside.height() &&
              count->mapTo(window, inside.topRight()).x() < window->width();
      Robot::screenshot(window, std::string(w.name) + "-count");
      Robot::key(window, Qt::Key_Escape);
    });
    robot.start();
    w.procedure();
    EXPECT_TRUE(robot.done()) << w.name;
    EXPECT_EQ(text.toStdString(), "(5 magasins sélectionnés)") << w.name;
    EXPECT_TRUE(whole) << w.name;
  }
}

}  // namespace
}  // namespace plugin
