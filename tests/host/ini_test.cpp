#include "host/runtime/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/base/error_state.h"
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

// A file that is not settings this program reads back whole (UTF-16, binary, a stray
// line, not UTF-8) is never replaced: PUTINI fails, naming it, and the file stays as it
// was. Settings with comments, blank lines and a byte-order mark keep everything.
TEST_F(IniTest, AFileItCannotReadWholeIsNeverReplaced) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    const char* reason;  // nullptr: the write goes through
  } cases[] = {
      {"\xFF\xFE[\0W\0]\0\r\0\n\0k\0=\0v\0"s, "holds NUL bytes (UTF-16 or binary)"},
      {"\x7F"
       "ELF\x02\x01\x01\0\0\0"s,
       "holds NUL bytes (UTF-16 or binary)"},
      {"[W]\nk=\xE9t\xE9\n", "is not UTF-8 text"},
      {"[W]\nk=v\nstray words\n", "has a line 3 that is neither a [section], a key=value nor a comment"},
      {"\xEF\xBB\xBF; kept\n\n[W]\r\nk = v\r\n# too\n[Other]\nx=1\n", nullptr},
  };
  for (const auto& c : cases) {
    std::ofstream("zabowin.ini", std::ios::binary) << c.text;
    take_ini_write_failure();
    bool written = PUTINI("exportvteW", "dossier", "out", "./zabowin.ini");
    IniWriteFailure failure = take_ini_write_failure();
    if (c.reason) {
      EXPECT_FALSE(written) << c.reason;
      EXPECT_NE(ERRORCODE(), 0);
      EXPECT_EQ(read_file("zabowin.ini"), c.text) << c.reason;
      EXPECT_EQ(failure.file, "./zabowin.ini");
      EXPECT_EQ(failure.reason.rfind(c.reason, 0), 0u) << failure.reason;
    } else {
      EXPECT_TRUE(written) << ERROR();
      EXPECT_FALSE(failure) << failure.reason;
      EXPECT_EQ(GETINI("W", "k", "", "./zabowin.ini"), "v");
      EXPECT_EQ(GETINI("Other", "x", "", "./zabowin.ini"), "1");
      EXPECT_EQ(GETINI("exportvteW", "dossier", "", "./zabowin.ini"), "out");
    }
  }
}

// A save keeps the file's permissions, and writes through a symbolic link to the file it
// leads to (the link stays a link).
TEST_F(IniTest, ASaveKeepsTheModeAndWritesThroughALink) {
  std::ofstream("zabowin.ini") << "[W]\nk=v\n";
  ASSERT_EQ(::chmod("zabowin.ini", 0600), 0);
  ASSERT_TRUE(PUTINI("W", "k", "w", "./zabowin.ini"));
  struct stat st;
  ASSERT_EQ(::stat("zabowin.ini", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  std::filesystem::create_directories("shared/conf");
  std::ofstream("shared/conf/office.ini") << "[Other]\nx=1\n";
  ASSERT_EQ(::chmod("shared/conf/office.ini", 0640), 0);
  std::filesystem::create_symlink("conf/office.ini", "shared/link.ini");  // a link to a link
  std::filesystem::remove("zabowin.ini");
  std::filesystem::create_symlink("shared/link.ini", "zabowin.ini");
  ASSERT_TRUE(PUTINI("W", "k", "through", "./zabowin.ini")) << ERROR();
  EXPECT_TRUE(std::filesystem::is_symlink("zabowin.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink("shared/link.ini"));
  EXPECT_EQ(GETINI("Other", "x", "", "shared/conf/office.ini"), "1");
  EXPECT_EQ(GETINI("W", "k", "", "shared/conf/office.ini"), "through");
  ASSERT_EQ(::stat("shared/conf/office.ini", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(GETINI("w", "K", "", "./zabowin.ini"), "through");
}

}  // namespace
}  // namespace host
