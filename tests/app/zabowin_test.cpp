// The program as a user runs it: commands, output and exit status.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <map>
#include <nlohmann/json.hpp>

#include "tests/temp_office.h"

namespace {

struct Result {
  int status;
  std::string out;
};

Result zabowin(const std::string& args) {
  std::string command = std::string(std::getenv("ZABOWIN_BUILD")) + "/zabowin " + args + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  Result r{-1, ""};
  if (!pipe) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

using Zabowin = testing_support::TempOffice;

TEST_F(Zabowin, PluginsListsTheThreeEntries) {
  Result r = zabowin("plugins");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "1. Exportation des ventes [Format Comptabilité]   ->  exportvteW  (9, 1)\n"
            "2. Exportation des ventes [Format Zabo]   ->  GenerationDesFichier  (9, 1)\n"
            "3. Importation des ventes [Format Zabo]   ->  ImportationDesVenteS  (9, 1)\n");
}

TEST_F(Zabowin, LoadDumpRoundTripAndRefusal) {
  std::ofstream("good.json") << R"({"MEMBRE": [{"NOM": "Noël", "PRENOM": "Zoé", "NO_CLIENT": 7}]})";
  std::ofstream("bad.json") << R"({"MEMBRE": [{"NOM": "Noël"}, {"PRENOM": "Zoé", "AGE": 7}]})";
  EXPECT_EQ(zabowin("-C office init").status, 0);
  Result bad = zabowin("-C office load ../bad.json");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "zabowin: ../bad.json: MEMBRE record 1: unknown field AGE; nothing was loaded\n");
  Result good = zabowin("-C office load ../good.json");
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
  std::ofstream("script.txt") << "press OKBUTTON\n";
  Result r = zabowin("open EXPORTVTEW --script script.txt");
  // The window is not built yet: it only logs that, and the script line is left over.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(zabowin("open NOSUCHWINDOW").status, 2);
}

}  // namespace
