// Files that others pick up: whole or not at all, never through a symbolic link, never
// left behind by a run stopped with SIGINT/SIGTERM; logs of killed runs closed.
#include "host/runtime/published_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "host/base/error_state.h"
#include "host/library/log_library.h"
#include "host/runtime/file_lock.h"
#include "host/runtime/interruption.h"
#include "host/runtime/paths.h"
#include "host/runtime/text_file.h"
#include "tests/temp_office.h"

namespace host {
namespace {

using PublishedFileTest = testing_support::TempOffice;

// Every name in the current folder, hidden ones included.
std::vector<std::string> names_here() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void write_lines(const std::string& path, std::initializer_list<const char*> lines) {
  NAME_ASCII = path;
  FICHIER_ASCII.open();
  for (const char* l : lines) {
    ASCII.RECORD = l;
    FICHIER_ASCII.add();
  }
  FICHIER_ASCII.close();
}

TEST_F(PublishedFileTest, AppearsUnderItsNameOnlyWhenPublished) {
  PublishedFile file;
  ASSERT_TRUE(file.begin("out.csv", PublishedFile::Existing::kRefuse)) << ERROR();
  EXPECT_EQ(file.temporary_path(), ".out.csv." + std::to_string(getpid()) + "@" + machine_name() + ".tmp");
  write_lines(file.temporary_path(), {"E;20100604;012", "D;01"});
  EXPECT_FALSE(file_exists("out.csv"));
  ASSERT_TRUE(file.publish()) << ERROR();
  EXPECT_EQ(read_file("out.csv"), "E;20100604;012\r\nD;01\r\n");
  EXPECT_EQ(names_here(), std::vector<std::string>{"out.csv"});
}

TEST_F(PublishedFileTest, NeverReplacesNorFollowsWhatStandsAtTheName) {
  std::ofstream("target.txt") << "someone else's";
  ASSERT_EQ(::symlink("target.txt", "link.csv"), 0);
  ASSERT_EQ(::symlink("nowhere/missing.txt", "dangling.csv"), 0);
  std::ofstream("taken.csv") << "first";

  PublishedFile file;
  for (const char* name : {"link.csv", "dangling.csv"})
    for (auto existing : {PublishedFile::Existing::kRefuse, PublishedFile::Existing::kContinue}) {
      EXPECT_FALSE(file.begin(name, existing)) << name;
      EXPECT_NE(ERROR().find(name), std::string::npos) << ERROR();
    }
  EXPECT_FALSE(file.begin("taken.csv", PublishedFile::Existing::kRefuse));
  EXPECT_FALSE(file_exists("nowhere/missing.txt"));
  EXPECT_EQ(read_file("target.txt"), "someone else's");

  // A file published by someone else between the start and the end: the name is taken,
  // the lines stay in the temporary file for another name.
  ASSERT_TRUE(file.begin("late.csv", PublishedFile::Existing::kRefuse));
  write_lines(file.temporary_path(), {"mine"});
  std::ofstream("late.csv") << "theirs";
  EXPECT_FALSE(file.publish());
  EXPECT_TRUE(file.name_taken());
  EXPECT_EQ(read_file("late.csv"), "theirs");
  ASSERT_TRUE(file.publish_as("late2.csv"));
  EXPECT_EQ(read_file("late2.csv"), "mine\r\n");
  EXPECT_EQ(read_file("taken.csv"), "first");
}

TEST_F(PublishedFileTest, ContinuesAnExistingFileAndDiscardsWhatIsNotPublished) {
  std::ofstream("day.csv") << "E;1\r\n";
  {
    PublishedFile file;
    ASSERT_TRUE(file.begin("day.csv", PublishedFile::Existing::kContinue));
    write_lines(file.temporary_path(), {"E;2"});
    EXPECT_EQ(read_file("day.csv"), "E;1\r\n");  // readers see the old whole until the end
    ASSERT_TRUE(file.publish());
  }
  EXPECT_EQ(read_file("day.csv"), "E;1\r\nE;2\r\n");
  {
    PublishedFile file;
    ASSERT_TRUE(file.begin("day.csv", PublishedFile::Existing::kContinue));
    write_lines(file.temporary_path(), {"E;3"});
  }  // never published
  EXPECT_EQ(read_file("day.csv"), "E;1\r\nE;2\r\n");
  EXPECT_EQ(names_here(), std::vector<std::string>{"day.csv"});
}

TEST_F(PublishedFileTest, NamePartsThatWouldLeaveTheFolderAreRefused) {
  const struct {
    const char* text;
    bool plain;
  } cases[] = {{"F1", true},       {"ZABO 1", true}, {"", true},      {"a.b", true},   {"../../x", false},
               {"..", false},      {"a/b", false},   {"a\\b", false}, {"a\nb", false}, {"a\rb", false},
               {"\x1b[2J", false}, {"a\tb", false},  {"x\x7f", false}};
  for (const auto& c : cases) EXPECT_EQ(is_plain_name_part(c.text), c.plain) << c.text;
}

// A run stopped by SIGTERM, SIGINT or SIGHUP: its unpublished file is removed, its log
// closed with an "Erreur" line and renamed "E.INF", and the process still ends by the
// signal.
TEST_F(PublishedFileTest, AStoppedRunLeavesNoFileAndAFailedLog) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      install_interruption_handlers();
      std::string log = LOGBOTNAMEFILE();
      BOTLOG("Exportation des ventes", log);
      PublishedFile file;
      if (!file.begin("VTE.CSV", PublishedFile::Existing::kRefuse)) _exit(3);
      write_lines(file.temporary_path(), {"E;20100604;012"});
      ::raise(signal_number);
      _exit(4);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    std::vector<FolderEntry> logs = list_folder("LOG/*");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].name.substr(logs[0].name.size() - 5), "E.INF");
    std::string text = read_file("LOG/" + logs[0].name);
    EXPECT_EQ(text.rfind("Exportation des ventes\nErreur : traitement interrompu (SIG", 0), 0u) << text;
    EXPECT_EQ(names_here(), std::vector<std::string>{"LOG"});
    std::filesystem::remove_all("LOG");
  }
}

TEST_F(PublishedFileTest, TheLogOfAKilledRunIsClosedByTheNextRun) {
  std::string live = LOGBOTNAMEFILE();  // held by this process while it lives
  ::mkdir("LOG", 0777);
  std::ofstream("LOG/20100604-093015-001_1.TXT") << "Exportation des ventes\n";
  std::ofstream("LOG/20100604-093016-001_1.TXT") << "Importation des ventes\n";  // too recent to judge
  struct utimbuf old_times = {time(nullptr) - 60, time(nullptr) - 60};
  for (const char* path : {"LOG/20100604-093015-001_1.TXT"}) ::utime(path, &old_times);
  ::utime(live.c_str(), &old_times);

  LOGBOTNAMEFILE();
  EXPECT_TRUE(file_exists(live)) << "a running log is never taken over";
  EXPECT_FALSE(file_exists("LOG/20100604-093015-001_1.TXT"));
  EXPECT_EQ(read_file("LOG/20100604-093015-001_E.INF"),
            "Exportation des ventes\nErreur : le traitement s'est arrêté avant sa fin (processus interrompu)\n");
  EXPECT_TRUE(file_exists("LOG/20100604-093016-001_1.TXT"));
}

// A closed pipe and a file-size limit fail the write that meets them; the process
// goes on to report it instead of dying with its temporary file and running log left.
TEST_F(PublishedFileTest, AClosedPipeOrAFileSizeLimitIsAnErrorNotADeath) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    install_interruption_handlers();
    int ends[2];
    if (::pipe(ends) != 0) _exit(3);
    ::close(ends[0]);
    if (::write(ends[1], "x", 1) != -1 || errno != EPIPE) _exit(4);
    struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    PublishedFile file;
    if (!file.begin("VTE.CSV", PublishedFile::Existing::kRefuse)) _exit(5);
    NAME_ASCII = file.temporary_path();
    FICHIER_ASCII.open();
    ASCII.RECORD = std::string(900, 'A');
    for (int i = 0; i < 10; ++i) FICHIER_ASCII.add();
    FICHIER_ASCII.close();
    bool failed = ERRORCODE() != 0;  // the write failed and said so
    file.discard();
    _exit(failed ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(names_here(), std::vector<std::string>{}) << "the run went on to remove its file";
}

// Temporary files of runs of this machine whose process is gone are removed by the next
// file begun in their folder; a live run's, another machine's and a staged file stay.
TEST_F(PublishedFileTest, TemporaryFilesOfKilledRunsAreRemovedByTheNextRun) {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  std::string here = machine_name();
  std::vector<std::string> left = {
      ".VTE1.CSV." + std::to_string(gone) + "@" + here + ".tmp",        // killed: removed
      ".VTE2.CSV." + std::to_string(getppid()) + "@" + here + ".tmp",   // alive: kept
      ".VTE3.CSV." + std::to_string(gone) + "@other-host.tmp",          // another machine: kept
      ".VTE4.CSV." + std::to_string(gone) + "@" + here + ".pub",        // staged: kept for its journal
      ".notes.tmp",                                                     // not ours: kept
  };
  for (const std::string& name : left) std::ofstream(name) << "E;1\r\n";
  PublishedFile file;
  ASSERT_TRUE(file.begin("VTE5.CSV", PublishedFile::Existing::kRefuse)) << ERROR();
  file.discard();
  std::vector<std::string> expected(left.begin() + 1, left.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_here(), expected);
}

// Two processes that continue one file (two head offices' controls on a shared folder)
// take turns on its lock: every line of both is in the file at the end.
TEST_F(PublishedFileTest, TwoRunsContinuingOneFileKeepEachOthersLines) {
  constexpr int kRounds = 25;
  std::vector<pid_t> children;
  for (char who : {'a', 'b'}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < kRounds; ++i) {
        PublishedFile file;
        if (!file.begin("VTE.CSV", PublishedFile::Existing::kContinue)) _exit(3);
        std::ofstream(native_path(file.temporary_path()), std::ios::app) << who << i << "\r\n";
        if (!file.publish()) _exit(4);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::string text = read_file("VTE.CSV");
  for (char who : {'a', 'b'})
    for (int i = 0; i < kRounds; ++i)
      EXPECT_NE(text.find(std::string(1, who) + std::to_string(i) + "\r\n"), std::string::npos) << who << i;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * kRounds);
  EXPECT_EQ(names_here(), std::vector<std::string>{"VTE.CSV"}) << "no lock or temporary file left";
}

TEST_F(PublishedFileTest, AFileLockHeldElsewhereIsWaitedForThenRefused) {
  FileLock first;
  ASSERT_TRUE(first.acquire("VTE.CSV", 0));
  EXPECT_TRUE(file_exists(".VTE.CSV.lock"));
  FileLock second;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(second.acquire("VTE.CSV", 1));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(ERRORCODE(), kFileLocked);
  first.release();
  EXPECT_FALSE(file_exists(".VTE.CSV.lock"));
  EXPECT_TRUE(second.acquire("VTE.CSV", 0)) << ERROR();
}

}  // namespace
}  // namespace host
