// Several workstations on one head office, as people and the unattended control use it:
// zabowin processes at once, another process holding the records, runs killed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/app/run_program.h"
#include "tests/export_compta/sales_day_fixture.h"
#include "tests/other_workstation.h"
#include "tests/temp_office.h"

namespace {

namespace fs = std::filesystem;

using testing_support::build_dir;
using testing_support::Result;

Result run(const std::string& command) { return testing_support::run_program(command); }
Result zabowin(const std::string& args) { return run(build_dir() + "/zabowin -C office " + args); }

// Another process holding the head office's records for writing (an import on another
// workstation) for `seconds`; returns once it holds them.
pid_t hold_records(double seconds) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    testing_support::OtherWorkstation other("office");
    if (!other.hold_for_writing()) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    usleep(useconds_t(seconds * 1e6));
    other.release();
    _exit(0);
  }
  char byte;
  if (read(ready[0], &byte, 1) != 1) return -1;
  close(ready[0]);
  close(ready[1]);
  return child;
}

class Workstations : public testing_support::TempOffice {
 protected:
  // Two complete sales days of store 12.
  void SetUp() override {
    TempOffice::SetUp();
    ASSERT_EQ(zabowin("init").status, 0);
    std::ofstream("day.json") << testing_support::kSalesDayJson;
    ASSERT_EQ(zabowin("load day.json").status, 0);
    fs::create_directory("out");
  }
  int recorded_days() { return int(nlohmann::json::parse(zabowin("dump CONTROLEXPORT").out).size()); }
  std::vector<std::string> exported_files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("out")) names.push_back(e.path().filename().string());
    return names;
  }
  std::string export_args() {
    return "export-accounting --from 01/06/2010 --to 30/06/2010 --dir " + (dir_ / "out").string();
  }
};

TEST_F(Workstations, AnExportWaitsForAnImportThenRecordsEveryDay) {
  pid_t holder = hold_records(1.5);
  ASSERT_GT(holder, 0);
  Result r = zabowin(export_args());
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(recorded_days(), 2);
  EXPECT_EQ(exported_files().size(), 1u);
}

TEST_F(Workstations, AnExportThatCannotHoldTheRecordsFailsAndWritesNothing) {
  pid_t holder = hold_records(12);
  ASSERT_GT(holder, 0);
  Result r = zabowin(export_args());
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("E.INF"), std::string::npos) << r.out;
  EXPECT_EQ(recorded_days(), 0);
  EXPECT_TRUE(exported_files().empty());
  std::string log;
  for (const auto& e : fs::directory_iterator("office/LOG"))
    if (e.path().filename().string()[0] != '.') log = e.path().string();  // not the journal's entry
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Erreur : les ventes ne peuvent pas être réservées pour l'exportation"), std::string::npos)
      << text;
}

// Rounds of concurrent exports and imports with one run killed in each: no day lost or
// doubled, no incomplete file under a final name (the stress benchmark, on a small
// office).
TEST(WorkstationsStress, ConcurrentAndKilledRunsLoseAndDoubleNothing) {
  Result r = run(build_dir() + "/export_stress --rounds 4 --stores 6 --days 20 --tickets 40 --seed 3");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("rounds 4: days lost 0, days doubled 0, files incomplete 0"), std::string::npos) << r.out;
}

}  // namespace
