// The program as a user runs it: commands, output and exit status.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/app/run_program.h"
#include "tests/export_compta/sales_day_fixture.h"
#include "tests/other_workstation.h"
#include "tests/temp_office.h"

namespace {

using testing_support::Result;

// Runs zabowin with ZABOWIN_NOW set to `now` (when given) and without the variable `unset`.
Result zabowin(const std::string& args, const std::string& now = "", const std::string& unset = "") {
  std::string env = (unset.empty() ? "" : "env -u " + unset + " ") + (now.empty() ? "" : "ZABOWIN_NOW=" + now + " ");
  return testing_support::run_program(env + testing_support::build_dir() + "/zabowin " + args);
}

using Zabowin = testing_support::TempOffice;

TEST_F(Zabowin, PluginsListsTheThreeEntries) {
  Result r = zabowin("plugins");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "1. Exportation des ventes [Format Comptabilité]   ->  exportvteW\n"
            "2. Exportation des ventes [Format Zabo]   ->  GenerationDesFichier\n"
            "3. Importation des ventes [Format Zabo]   ->  ImportationDesVenteS\n");
}

TEST_F(Zabowin, LoadDumpRoundTripAndRefusal) {
  std::ofstream("good.json") << R"({"MEMBRE": [{"NOM": "Noël", "PRENOM": "Zoé", "NO_CLIENT": 7}]})";
  std::ofstream("bad.json") << R"({"MEMBRE": [{"NOM": "Noël"}, {"PRENOM": "Zoé", "AGE": 7}]})";
  EXPECT_EQ(zabowin("-C office init").status, 0);
  Result bad = zabowin("-C office load bad.json");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "zabowin: bad.json: MEMBRE record 1: unknown field AGE; nothing was loaded\n");
  Result good = zabowin("-C office load good.json");
  EXPECT_EQ(good.status, 0) << good.out;
  Result dump = zabowin("-C office dump MEMBRE");
  EXPECT_EQ(dump.status, 0);
  auto records = nlohmann::json::parse(dump.out);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["NOM"], "Noël");
  EXPECT_EQ(records[0]["PRENOM"], "Zoé");
}

TEST_F(Zabowin, UsageErrorsExitWithTwo) {
  EXPECT_EQ(zabowin("").status, 2);
  EXPECT_EQ(zabowin("frobnicate").status, 2);
  EXPECT_EQ(zabowin("dump NOSUCHFILE").status, 2);
  EXPECT_EQ(zabowin("demo-data --until 31/02/2010").status, 2);
  Result folder = zabowin("-C /proc/no-such-folder init");
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.out.find("cannot use the data folder /proc/no-such-folder"), std::string::npos);
  EXPECT_EQ(zabowin("call CONTROLEXPORTVTE out.csv 1,,2").status, 2);
  EXPECT_FALSE(std::filesystem::exists("LOG"));  // no run log for a call refused before it ran
  EXPECT_EQ(zabowin("--help").status, 0);
  EXPECT_EQ(zabowin("--version").out, "zabowin 0.1.0\n");
  // A folder that holds no head office is never made into one by a command that reads
  // or exports: a scheduled job with a mistyped folder fails.
  for (const char* command : {"status", "export-accounting", "dump ENTVTE"}) {
    Result typo = zabowin(std::string("-C offfice ") + command);
    EXPECT_EQ(typo.status, 2) << command;
    EXPECT_EQ(typo.out, "zabowin: no head office in offfice: run zabowin -C offfice init\n") << command;
    EXPECT_FALSE(std::filesystem::exists("offfice")) << command;
  }
  Result here = zabowin("status");
  EXPECT_EQ(here.out, "zabowin: no head office in .: run zabowin -C . init\n");
  EXPECT_FALSE(std::filesystem::exists("zabowin.db"));
}

// "init --db" names the server once; every later command in the folder uses it.
TEST_F(Zabowin, InitDbRecordsTheServerOnlyWhenItCanBeUsed) {
  struct Case {
    const char* url;
    int status;
    const char* says;
  } refused[] = {
      {"mysql://zabo@host/ho", 2, "zabowin: not a PostgreSQL URL: mysql://zabo@host/ho"},
      {"postgresql://zabo:secret@127.0.0.1:1/ho", 2, "zabowin: postgresql://zabo:***@127.0.0.1:1/ho holds a password"},
      {"postgresql://zabo@127.0.0.1:1/ho", 1, "zabowin: Cannot connect to the database server: "},
  };
  for (const Case& c : refused) {
    Result r = zabowin(std::string("-C office init --db ") + c.url, "", "ZABOWIN_DB");
    EXPECT_EQ(r.status, c.status) << c.url;
    EXPECT_EQ(r.out.rfind(c.says, 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("secret"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists("office/zabowin.ini")) << c.url;
    EXPECT_FALSE(std::filesystem::exists("office/zabowin.db")) << c.url;
    EXPECT_EQ(zabowin("-C office status", "", "ZABOWIN_DB").status, 2) << "still no head office";
  }
  // Records in zabowin.db are never left behind by a folder that names a server.
  ASSERT_EQ(zabowin("-C sqlite init", "", "ZABOWIN_DB").status, 0);
  Result moved = zabowin("-C sqlite init --db postgresql://zabo@host/ho", "", "ZABOWIN_DB");
  EXPECT_EQ(moved.status, 2);
  EXPECT_EQ(moved.out,
            "zabowin: this head office keeps its records in zabowin.db: zabowin migrate --to "
            "postgresql://zabo@host/ho moves them to the server\n");
  EXPECT_EQ(read_file("sqlite/zabowin.ini").find("[Database]"), std::string::npos);

  if (!testing_support::on_postgresql()) return;
  // On a server: the folder keeps its URL, and needs ZABOWIN_DB no more.
  const std::string url = std::getenv("ZABOWIN_DB");
  Result made = zabowin("-C office init --db " + url, "", "ZABOWIN_DB");
  EXPECT_EQ(made.status, 0) << made.out;
  EXPECT_EQ(made.out, "Head office ready: " + url + "\n");
  std::string ini = read_file("office/zabowin.ini");
  EXPECT_NE(ini.find("[Database]"), std::string::npos) << ini;
  EXPECT_NE(ini.find(url), std::string::npos) << ini;
  EXPECT_EQ(zabowin("-C office status", "", "ZABOWIN_DB").status, 0);
  EXPECT_FALSE(std::filesystem::exists("office/zabowin.db"));
  Result other = zabowin("-C office init --db postgresql://elsewhere/ho");
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.out.find("differs from ZABOWIN_DB"), std::string::npos) << other.out;
}

TEST_F(Zabowin, DemoDataIsTheSameForTheSameSeed) {
  ASSERT_EQ(zabowin("-C a demo-data --stores 2 --days 3 --tickets 5 --until 2010-06-04 --seed 7").status, 0);
  ASSERT_EQ(zabowin("-C b demo-data --stores 2 --days 3 --tickets 5 --until 2010-06-04 --seed 7").status, 0);
  EXPECT_EQ(zabowin("-C a dump DETVTE").out, zabowin("-C b dump DETVTE").out);
  Result again = zabowin("-C a demo-data");
  EXPECT_EQ(again.status, 1);  // the office is not empty any more
  // Payments less change equal the lines' total, ticket by ticket.
  auto tickets = nlohmann::json::parse(zabowin("-C a dump DEBIT").out);
  auto lines = nlohmann::json::parse(zabowin("-C a dump DETVTE").out);
  std::map<int64_t, double> totals;
  for (auto& l : lines) totals[l["NO_DEBIT"].get<int64_t>()] += std::stod(l["PVT"].get<std::string>());
  for (auto& t : tickets) {
    double paid = 0;
    for (const char* k : {"MONTANT1", "MONTANT2", "MONTANT3", "MONTANT4"}) paid += std::stod(t[k].get<std::string>());
    paid -= std::stod(t["RENDU"].get<std::string>());
    EXPECT_NEAR(paid, totals[t["NO_DEBIT"].get<int64_t>()], 0.001);
  }
}

TEST_F(Zabowin, OpenRunsAWindowFromAScript) {
  ASSERT_EQ(zabowin("init").status, 0);
  std::ofstream("script.txt") << "press OKBUTTON\n";
  Result r = zabowin("open EXPORTVTEW --script script.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("[message] Aucune données à exporter"), std::string::npos) << r.out;
  std::ofstream("bad.txt") << "press NOSUCHBUTTON\n";
  Result bad = zabowin("open EXPORTVTEW --script bad.txt");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("window exportvteW has no control NOSUCHBUTTON"), std::string::npos) << bad.out;
  EXPECT_EQ(zabowin("open NOSUCHWINDOW").status, 2);
}

// The office of the accounting tests, with an incomplete day of store 15 on 4 June.
void make_accounting_office() {
  nlohmann::json day = nlohmann::json::parse(testing_support::kSalesDayJson);
  day["ENTVTE"].push_back({{"NO_ENT", 3}, {"DATE_ENT", "2010-06-04"}, {"CODE_MAG", 15}, {"ETAT", 1}});
  std::ofstream("day.json") << day.dump();
  ASSERT_EQ(zabowin("-C office init").status, 0);
  ASSERT_EQ(zabowin("-C office load day.json").status, 0);
}

TEST_F(Zabowin, AccountingExportStatusAndControl) {
  make_accounting_office();
  std::filesystem::create_directory("out");
  std::string here = std::filesystem::current_path().string();

  Result r = zabowin("-C office export-accounting --from 2010-06-04 --to 04/06/2010 --stores 12 --dir out --save",
                     "2010-06-06T09:30:15");
  EXPECT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.out.rfind("File: " + here + "/out/VTE20100606093015.CSV\nSales days: 1 exported, 0 refused\nLog: " +
                            here + "/office/LOG/",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("O.INF\nOutcome: ok\n"), std::string::npos) << r.out;
  std::string expected;
  for (const std::string& l : testing_support::expected_day_lines()) expected += l + "\r\n";
  EXPECT_EQ(read_file("out/VTE20100606093015.CSV"), expected);

  Result status = zabowin("-C office status --json");
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(nlohmann::json::parse(status.out), nlohmann::json::parse(R"([
      {"store": 12, "date": "2010-06-05", "no_ent": 2, "icon": 1},
      {"store": 12, "date": "2010-06-04", "no_ent": 1, "icon": 3},
      {"store": 15, "date": "2010-06-04", "no_ent": 3, "icon": 2}])"));
  Result listed = zabowin("-C office status --stores 12 --from 2010-06-05");
  EXPECT_EQ(listed.out, "012  2010-06-05  1  not exported\n1 sales days\n  1 x 1  not exported\n");

  // Every store, days already exported left out, the folder kept by the window: the
  // incomplete day makes it a run with errors.
  Result second =
      zabowin("-C office export-accounting --from 2010-06-04 --to 2010-06-05 --skip-exported", "2010-06-06T09:31:00");
  EXPECT_EQ(second.status, 1) << second.out;
  EXPECT_NE(second.out.find("File: " + here + "/out/VTE20100606093100.CSV"), std::string::npos) << second.out;
  EXPECT_EQ(read_file("out/VTE20100606093100.CSV").substr(0, 16), "E;20100605;012\r\n");

  // The control exports nothing new (the only day never exported is incomplete) and
  // reports no change.
  Result control = zabowin("-C office control --file ctl.csv --stores 12,15");
  EXPECT_EQ(control.status, 1) << control.out;
  EXPECT_FALSE(std::filesystem::exists("ctl.csv"));
  Result clean = zabowin("-C office control --file ctl.csv --stores 12");
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_EQ(clean.out.rfind("Log: " + here + "/office/LOG/", 0), 0u) << clean.out;

  Result via_module = zabowin("-C office call CONTROLEXPORTVTE ctl.csv 12");
  EXPECT_EQ(via_module.status, 0) << via_module.out;

  for (const char* bad : {"export-accounting --from 31/02/2010", "export-accounting --stores 99",
                          "export-accounting --stores 12-", "status --to tomorrow", "control"}) {
    Result refused = zabowin(std::string("-C office ") + bad);
    EXPECT_EQ(refused.status, 2) << bad << "\n" << refused.out;
  }
}

TEST_F(Zabowin, InterchangeExportThroughTheWindowAndTheModule) {
  make_accounting_office();
  std::filesystem::create_directory("out");
  std::string here = std::filesystem::current_path().string();
  Result r = zabowin("-C office export-interchange --date 05/06/2010 --days 3 --map 12=112 --map 15=115 --dir out",
                     "2010-06-06T09:30:15");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("File: " + here + "/out/VTEN0011220100606093015.txt\nLog: " + here + "/office/LOG/", 0), 0u)
      << r.out;
  EXPECT_EQ(read_file("out/VTEN0011220100606093015.txt").substr(0, 17), "05/06/2010;00112;");
  // The mapping typed into the editor stays with the window; a store left out of it
  // makes a run with errors.
  Result again =
      zabowin("-C office export-interchange --date 05/06/2010 --stores 12 --map 15=115", "2010-06-06T09:31:00");
  EXPECT_EQ(again.status, 1) << again.out;
  EXPECT_NE(again.out.find("E.INF"), std::string::npos) << again.out;

  Result call = zabowin("-C office call EXPORTVENTE 2010-06-05 1 12 out 12=7,15=8", "2010-06-06T09:32:00");
  EXPECT_EQ(call.status, 0) << call.out;
  EXPECT_EQ(call.out.rfind("VTEN0000720100606093200.txt\n", 0), 0u) << call.out;
  EXPECT_EQ(zabowin("-C office call EXPORTVENTE 2010-06-05 1 12 out 12").status, 2);
  EXPECT_EQ(zabowin("-C office export-interchange --map 12").status, 2);
}

TEST_F(Zabowin, DxrExportThroughTheWindowAndTheModule) {
  make_accounting_office();
  std::filesystem::create_directory("dxr");
  std::string here = std::filesystem::current_path().string();
  Result r = zabowin(
      "-C office export-dxr --id F1 --company S2K --date 05/06/2010 --days 3 --stores 12 --map 12=123 "
      "--dir dxr",
      "2010-06-06T09:30:15");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("File: " + here + "/dxr/F1      20100606093015S2K\nLog: ", 0), 0u) << r.out;
  std::string file = read_file("dxr/F1      20100606093015S2K");
  EXPECT_EQ(file.substr(0, 20), "ET01         1000123");
  EXPECT_EQ(file.substr(file.size() - 22), "F1      000000000009\r\n");  // 4 tickets, 4 lines, closing

  Result call = zabowin("-C office call EXPORTVENTESPORT2000 2010-06-05 3 12 dxr 12=7 F2 S2K", "2010-06-06T09:31:00");
  EXPECT_EQ(call.status, 0) << call.out;
  EXPECT_TRUE(std::filesystem::exists("dxr/F2      20100606093100S2K"));
  EXPECT_EQ(zabowin("-C office export-dxr --company S2K").status, 2);  // --id is required
}

}  // namespace
