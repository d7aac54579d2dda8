#include "host/runtime/ini.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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

// Several processes write their own sections at once (each window's options at its
// closing): every key of every process is there at the end, and the file is never seen
// half-written.
TEST_F(IniTest, ConcurrentWritersKeepEachOthersKeys) {
  constexpr int kWriters = 4, kKeys = 30;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string section = "Window" + std::to_string(w);
      for (int k = 0; k < kKeys; ++k) {
        if (!PUTINI(section, "key" + std::to_string(k), std::to_string(w * 1000 + k), "./zabowin.ini")) _exit(1);
        if (GETINI("Window0", "missing", "default", "./zabowin.ini") != "default") _exit(2);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (int w = 0; w < kWriters; ++w)
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(GETINI("Window" + std::to_string(w), "key" + std::to_string(k), "lost", "./zabowin.ini"),
                std::to_string(w * 1000 + k));
}

}  // namespace
}  // namespace host
