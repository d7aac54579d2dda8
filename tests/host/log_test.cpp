#include <gtest/gtest.h>

#include <set>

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

}  // namespace
}  // namespace host
