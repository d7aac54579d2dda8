// zabowin migrate: a head office copied between its two engines, and back, reads the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "host/store/record_file.h"
#include "tests/app/run_program.h"
#include "tests/export_compta/sales_day_fixture.h"
#include "tests/other_workstation.h"
#include "tests/temp_office.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Result;

// zabowin in the folder "office", with the folder's own database (ZABOWIN_DB unset).
Result zabowin(const std::string& args) {
  return testing_support::run_program("env -u ZABOWIN_DB ZABOWIN_NOW=2010-06-10T12:00:00 " +
                                      testing_support::build_dir() + "/zabowin -C office " + args);
}

class Migrate : public testing_support::TempOffice {
 protected:
  // Two sales days of store 12 on SQLite, the first exported, the second changed since
  // its export: the states the copy must keep.
  void SetUp() override {
    TempOffice::SetUp();
    ASSERT_EQ(zabowin("init").status, 0);
    std::ofstream("day.json") << testing_support::kSalesDayJson;
    ASSERT_EQ(zabowin("load day.json").status, 0);
    fs::create_directory("out");
    ASSERT_EQ(zabowin("export-accounting --from 01/06/2010 --to 30/06/2010 --dir " + (dir_ / "out").string()).status,
              0);
    std::ofstream("more.json") << R"({"DEBIT": [{"NO_DEBIT": 90, "NO_ENT": 2, "CAISSE": 1, "NO_TICKET": 9,
                                       "TYPE_REG1": "ESP", "MONTANT1": "5.00"}]})";
    ASSERT_EQ(zabowin("load more.json").status, 0);
  }
  // Every table as JSON, in record order.
  std::string records() {
    std::string all;
    for (const host::RecordFile* table : host::RecordFile::all())
      all += zabowin(std::string("dump ") + table->name()).out;
    return all;
  }
  std::string states() { return zabowin("status --json").out; }
};

TEST_F(Migrate, RefusesWhatItCannotDo) {
  struct Case {
    std::string args, says;
    int status;
  } cases[] = {
      {"migrate", "zabowin: give --to URL or --from URL\n", 2},
      {"migrate --to mysql://zabo@host/ho", "zabowin: not a PostgreSQL URL: mysql://zabo@host/ho", 2},
      {"migrate --to postgresql://a/b --from postgresql://a/b", "zabowin: --to excludes --from", 2},
      {"migrate --to postgresql://zabo:secret@127.0.0.1:1/ho",
       "zabowin: postgresql://zabo:***@127.0.0.1:1/ho holds a password, which zabowin.ini would keep in clear", 2},
      {"migrate --to postgresql://zabo@127.0.0.1:1/ho", "zabowin: Cannot connect to the database server: ", 1},
  };
  const std::string before = records();
  for (const Case& c : cases) {
    Result r = zabowin(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_EQ(r.out.rfind(c.says, 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("secret"), std::string::npos) << r.out;
  }
  Result overridden = testing_support::run_program("ZABOWIN_DB=postgresql://x/y " + testing_support::build_dir() +
                                                   "/zabowin -C office migrate --to postgresql://x/y");
  EXPECT_EQ(overridden.status, 2);
  EXPECT_NE(overridden.out.find("ZABOWIN_DB is set"), std::string::npos) << overridden.out;
  EXPECT_EQ(records(), before);
  EXPECT_EQ(read_file("office/zabowin.ini").find("[Database]"), std::string::npos);
}

// To the server and back: the same records in the same order, every day in the same
// export state, and the folder always naming the database that holds them.
TEST_F(Migrate, ToTheServerAndBackKeepsEveryRecordAndState) {
  if (!testing_support::on_postgresql()) GTEST_SKIP() << "needs a PostgreSQL server (ZABOWIN_DB)";
  const std::string url = std::getenv("ZABOWIN_DB");
  const std::string on_sqlite = records(), states_on_sqlite = states();
  ASSERT_NE(states_on_sqlite.find("\"icon\":3"), std::string::npos) << states_on_sqlite;
  ASSERT_NE(states_on_sqlite.find("\"icon\":4"), std::string::npos) << states_on_sqlite;

  Result to = zabowin("migrate --to " + url);
  ASSERT_EQ(to.status, 0) << to.out;
  EXPECT_NE(to.out.find("2 sales days in the same export state"), std::string::npos) << to.out;
  EXPECT_NE(read_file("office/zabowin.ini").find(url), std::string::npos);
  fs::rename("office/zabowin.db", "office/before.db");  // the server alone answers now
  EXPECT_EQ(records(), on_sqlite);
  EXPECT_EQ(states(), states_on_sqlite);
  Result again = zabowin("migrate --to " + url);
  EXPECT_EQ(again.status, 2);
  EXPECT_EQ(again.out, "zabowin: the head office is already on " + url + "\n");

  Result back = zabowin("migrate --from " + url);
  ASSERT_EQ(back.status, 0) << back.out;
  Result twice = zabowin("migrate --from " + url);
  EXPECT_EQ(twice.status, 1) << twice.out;
  EXPECT_NE(twice.out.find("already holds"), std::string::npos) << twice.out;
  EXPECT_EQ(records(), on_sqlite);
  EXPECT_EQ(states(), states_on_sqlite);
  ASSERT_TRUE(fs::exists("office/zabowin.db"));
}

// A target that already holds records is never merged into.
TEST_F(Migrate, NeverCopiesIntoAHeadOfficeThatHoldsRecords) {
  if (!testing_support::on_postgresql()) GTEST_SKIP() << "needs a PostgreSQL server (ZABOWIN_DB)";
  const std::string url = std::getenv("ZABOWIN_DB");
  const std::string on_sqlite = records();
  Result from = zabowin("migrate --from " + url);  // the folder's schema on the server is empty
  EXPECT_EQ(from.status, 1) << from.out;
  EXPECT_NE(from.out.find("already holds"), std::string::npos) << from.out;
  EXPECT_EQ(records(), on_sqlite);
  ASSERT_EQ(zabowin("migrate --to " + url).status, 0);
  fs::rename("office/zabowin.ini", "office/server.ini");
  Result twice = zabowin("migrate --to " + url);
  EXPECT_EQ(twice.status, 1) << twice.out;
  EXPECT_NE(twice.out.find("zabowin: nothing was copied: ENTVTE already holds 2 records on the target"),
            std::string::npos)
      << twice.out;
  EXPECT_EQ(records(), on_sqlite);
}

}  // namespace
