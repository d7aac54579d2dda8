#include <gtest/gtest.h>

#include "host/ini.h"
#include "tests/temp_office.h"

namespace host {
namespace {

using IniTest = testing_support::TempOffice;

TEST_F(IniTest, SectionsAndKeysIgnoreCaseAndKeepTheirs) {
  EXPECT_EQ(GETINI("exportvteW", "dossier", "", "./zabowin.ini"), "");
  EXPECT_EQ(GETINI("exportvteW", "neexpo", "0", "./zabowin.ini"), "0");
  ASSERT_TRUE(PUTINI("exportvteW", "SelectMag", "1", "./zabowin.ini"));
  ASSERT_TRUE(PUTINI("EXPORTVTEW", "selectmag", "0", "./zabowin.ini"));
  ASSERT_TRUE(PUTINI("exportvteW", "dossier", "C:\\EXPORT \xE9t\xE9", ".\\zabowin.ini"));
  EXPECT_EQ(GETINI("ExportVteW", "SELECTMAG", "", "./zabowin.ini"), "0");
  EXPECT_EQ(GETINI("exportvtew", "Dossier", "", "./zabowin.ini"), "C:\\EXPORT \xE9t\xE9");
  std::string text = read_file("zabowin.ini");
  EXPECT_NE(text.find("[exportvteW]"), std::string::npos);
  EXPECT_NE(text.find("SelectMag"), std::string::npos);
  EXPECT_NE(text.find("été"), std::string::npos);  // UTF-8 on disk
}

}  // namespace
}  // namespace host
