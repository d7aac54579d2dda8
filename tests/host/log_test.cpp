#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "host/library/log_library.h"
#include "host/runtime/paths.h"
#include "tests/temp_office.h"

namespace host {
namespace {

using LogTest = testing_support::TempOffice;

TEST_F(LogTest, EachRunGetsItsOwnRenamableLog) {
  setenv("ZABOWIN_NOW", "2010-06-04T09:30:15", 1);
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string log = LOGBOTNAMEFILE(0);
    EXPECT_EQ(log.substr(log.size() - 5), "1.TXT");
    EXPECT_TRUE(names.insert(log).second);
    BOTLOG("Exportation des ventes", log);
    BOTLOG(
        "Exportation de la journ\xE9"
        "e : 04/06/2010 Magasin : 12");
    std::string renamed = log.substr(0, log.size() - 5) + (i == 1 ? "E.INF" : "O.INF");
    ASSERT_TRUE(rename_file(log, renamed));
    EXPECT_EQ(read_file(renamed), "Exportation des ventes\nExportation de la journée : 04/06/2010 Magasin : 12\n");
  }
  // A later run in the same second never reuses a renamed name.
  std::string next = LOGBOTNAMEFILE();
  EXPECT_EQ(names.count(next), 0u);
  EXPECT_EQ(next, "LOG/20100604-093015-004_1.TXT");
  unsetenv("ZABOWIN_NOW");
}

// A log that cannot be created, or whose line cannot be written, is known as such with
// the system's reason; a discarded log is removed and takes no more lines.
TEST_F(LogTest, ALogThatCannotBeWrittenIsKnownAndTellsWhy) {
  std::ofstream("LOG") << "a file where the folder should be";
  std::string unmade = LOGBOTNAMEFILE();
  BOTLOG("Exportation des ventes", unmade);
  LogHealth health = log_health(unmade);
  EXPECT_FALSE(health);
  EXPECT_FALSE(health.kept);
  EXPECT_EQ(health.failure, "Not a directory");
  std::filesystem::remove("LOG");

  std::string log = LOGBOTNAMEFILE();
  BOTLOG("Exportation des ventes", log);
  EXPECT_TRUE(log_health(log));
  limit_log_writes_for_tests(10);
  BOTLOG("Exportation de la journée", log);
  limit_log_writes_for_tests(-1);
  health = log_health(log);
  EXPECT_TRUE(health.kept);
  EXPECT_EQ(health.failure, "No space left on device");
  BOTLOG("Fin du traitement : OK", log);  // the disk has room again: the log still lacks a line
  EXPECT_EQ(log_health(log).failure, "No space left on device");

  discard_log(log);
  EXPECT_FALSE(file_exists(log));
  BOTLOG("Fin du traitement : OK", log);
  EXPECT_FALSE(file_exists(log));
  EXPECT_FALSE(log_health(log).kept);
  EXPECT_EQ(named_logs(), (std::vector<std::string>{unmade, log}));
}

}  // namespace
}  // namespace host
