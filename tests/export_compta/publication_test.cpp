// The accounting export's file and the days it records appear together or not at all:
// a record store that fails at each write, read and commit, a process stopped at each
// step of the publication, and the recovery of what a stopped run left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "export_compta/export_process.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/library/log_library.h"
#include "host/library/publication_journal.h"
#include "host/runtime/file_lock.h"
#include "host/runtime/paths.h"
#include "host/window/headless.h"
#include "tests/export_compta/sales_day_fixture.h"
#include "tests/faulty_store.h"
#include "tests/other_workstation.h"

namespace plugin {
namespace {

using namespace host;
namespace fs = std::filesystem;

constexpr const char* kFile = "compta.csv";

class Publication : public testing_support::TempOffice {
 protected:
  void SetUp() override {
    TempOffice::SetUp();
    testing_support::load_json(testing_support::kSalesDayJson);
    open_files();
  }
  void open_files() {
    testing_support::open_export_files();
    install_headless();
  }
  void close_files() {
    testing_support::close_export_files();
    for (RecordFile* f : RecordFile::all()) f->close();
    RecordStore::close();
  }
  // One accounting export of June 2010, the days already exported skipped (as the
  // control runs it); returns its error flag.
  uint8_t export_june(const char* file = kFile) {
    log_ = LOGBOTNAMEFILE();
    uint8_t none[1000] = {}, error = 0;
    EXPORTVTE(*parse_date("2010-06-01"), *parse_date("2010-06-30"), none, 0, 1, file, error, 1);
    return error;
  }
  // The days the file holds, by their day header lines ("E;20100604;012" is day 1).
  std::multiset<uint32_t> days_in_file(const char* file = kFile) {
    std::multiset<uint32_t> days;
    for (const std::string& line : testing_support::crlf_lines(read_file(file))) {
      if (line == "E;20100604;012") days.insert(1);
      if (line == "E;20100605;012") days.insert(2);
    }
    return days;
  }
  std::multiset<uint32_t> days_recorded() {
    std::multiset<uint32_t> days;
    CONTROLEXPORT.set(EX_K_NO_ENT);
    for (CONTROLEXPORT.next(); ERRORCODE() == 0; CONTROLEXPORT.next()) days.insert(EX.NO_ENT);
    EXPECT_EQ(ERRORCODE(), kRecordNotAvailable) << ERROR();
    return days;
  }
  int64_t journal_size() {
    PUBLICATION.open();
    PUBJOUR.open();
    return PUBLICATION.records() + PUBJOUR.records();
  }
  // Hidden files left in the folder: ".tmp" (being written), ".pub" (staged).
  int hidden_files(const std::string& suffix) {
    int n = 0;
    for (const auto& e : fs::directory_iterator("."))
      if (e.path().filename().string()[0] == '.' && e.path().string().ends_with(suffix)) ++n;
    return n;
  }
  std::string log_text() { return read_file(native_path(log_)); }
  // Nothing of the run stayed: no file, no day, no journal, no temporary file.
  void expect_nothing_kept(const std::string& what) {
    EXPECT_FALSE(file_exists(kFile)) << what;
    EXPECT_TRUE(days_recorded().empty()) << what;
    EXPECT_EQ(journal_size(), 0) << what;
    EXPECT_EQ(hidden_files(".tmp") + hidden_files(".pub"), 0) << what;
  }

  std::string log_;
};

TEST_F(Publication, ACommitThatFailsPublishesNothingAndARerunExportsEveryDayOnce) {
  auto& faults = testing_support::FaultyStore::install();
  open_files();
  faults.fail_commit();
  EXPECT_EQ(export_june(), 1);
  expect_nothing_kept("commit failed");
  EXPECT_NE(log_text().find("Erreur d'enregistrement des journées exportées : commit failed"), std::string::npos);
  EXPECT_NE(log_text().find("Exportation abandonnée"), std::string::npos);

  faults.fail_commit(false);
  EXPECT_EQ(export_june(), 0) << log_text();
  EXPECT_EQ(days_in_file(), (std::multiset<uint32_t>{1, 2}));
  EXPECT_EQ(days_recorded(), (std::multiset<uint32_t>{1, 2}));
  EXPECT_EQ(journal_size(), 0);
}

// The server itself refuses the commit (a deferred constraint an administrator added); its
// words reach the log as written, accents and all.
TEST_F(Publication, ACommitTheServerRefusesPublishesNothing) {
  testing_support::OtherWorkstation admin;
  if (!admin.on_postgresql()) GTEST_SKIP() << "a constraint checked at the commit is the server's";
  ASSERT_TRUE(admin.exec(R"(CREATE FUNCTION refuse_day() RETURNS trigger LANGUAGE plpgsql AS $$
                              BEGIN RAISE EXCEPTION 'journée refusée à la validation'; END $$;
                            CREATE CONSTRAINT TRIGGER refuse_at_commit AFTER INSERT ON "CONTROLE"
                              DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_day())"));
  EXPECT_EQ(export_june(), 1);
  expect_nothing_kept("commit refused");
  EXPECT_NE(log_text().find("journée refusée à la validation"), std::string::npos) << log_text();

  ASSERT_TRUE(admin.exec(R"(DROP TRIGGER refuse_at_commit ON "CONTROLE")"));
  EXPECT_EQ(export_june(), 0) << log_text();
  EXPECT_EQ(days_in_file(), (std::multiset<uint32_t>{1, 2}));
  EXPECT_EQ(days_recorded(), (std::multiset<uint32_t>{1, 2}));
}

// Every write of the run (the two days' records, the journal's three) and several reads
// in turn fail: each run keeps nothing, and the next one exports every day once.
TEST_F(Publication, AWriteOrAReadThatFailsAnywhereKeepsNothing) {
  auto& faults = testing_support::FaultyStore::install();
  open_files();
  for (int nth = 1; nth <= 5; ++nth) {
    faults.fail_write(nth);
    EXPECT_EQ(export_june(), 1) << "write " << nth;
    faults.fail_write(0);
    expect_nothing_kept("write " + std::to_string(nth));
  }
  for (int nth : {1, 3, 8, 20}) {
    faults.fail_read(nth);
    EXPECT_EQ(export_june(), 1) << "read " << nth << "\n" << log_text();
    faults.fail_read(0);
    expect_nothing_kept("read " + std::to_string(nth));
  }
  faults.fail_read(0);
  EXPECT_EQ(export_june(), 0) << log_text();
  EXPECT_EQ(days_in_file(), (std::multiset<uint32_t>{1, 2}));
  EXPECT_EQ(days_recorded(), (std::multiset<uint32_t>{1, 2}));
}

// The process stops dead (as with SIGKILL or a power cut) at each step of the
// publication; after the next run's recovery the days in the file are exactly the days
// recorded, and a second export leaves every day in the file once.
const char* stop_step = nullptr;
void stop_at_step(const char* step) {
  if (stop_step && std::strcmp(step, stop_step) == 0) ::_exit(9);
}

TEST_F(Publication, AStopAtAnyStepLeavesTheFileWithItsDaysOrNeither) {
  struct Case {
    const char* step;
    const char* meanwhile;  // what happens to the file before the recovery
  };
  const Case cases[] = {
      {"staged", ""},
      {"recorded", ""},
      {"committed", ""},
      {"committed", "picked up"},
      {"committed", "continued"},
      {"committed", "blocked"},
      {"published", ""},
      {"cleared", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + c.meanwhile);
    close_files();
    fs::remove(kFile);
    { std::ofstream(kFile, std::ios::binary) << "X;before\r\n"; }  // the file the control continues
    pid_t child = ::fork();
    if (child == 0) {
      open_files();
      stop_step = c.step;
      set_publication_step_hook(stop_at_step);
      export_june();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 9) << "the run never reached the step";
    if (std::string(c.meanwhile) == "picked up") fs::remove(kFile);
    if (std::string(c.meanwhile) == "continued")
      std::ofstream(kFile, std::ios::binary | std::ios::app) << "Y;other\r\n";
    bool blocked = std::string(c.meanwhile) == "blocked";  // a folder stands at the file's name
    if (blocked) {
      fs::remove(kFile);
      fs::create_directories(std::string(kFile) + "/inside");
    }
    open_files();

    std::string step = c.step;
    if (step == "committed") {
      // While the file's lock is held (its run could still be at work) nothing is touched.
      FileLock held;
      ASSERT_TRUE(held.acquire(kFile, 0));
      EXPECT_TRUE(recover_publications(5).lines.empty());
      EXPECT_GT(journal_size(), 0);
    }
    RecoveryReport report = recover_publications(5);
    EXPECT_EQ(report.failed, blocked);
    EXPECT_EQ(journal_size(), 0);
    EXPECT_EQ(hidden_files(".pub"), step == "staged" || step == "recorded" ? 1 : 0);
    if (blocked) {
      // The file could not be published: its days were taken back.
      EXPECT_TRUE(days_recorded().empty());
      fs::remove_all(kFile);
    }
    EXPECT_EQ(days_in_file(), days_recorded());
    bool published = !blocked && (step == "committed" || step == "published" || step == "cleared");
    EXPECT_EQ(days_recorded().size(), published ? 2u : 0u);
    std::string text = read_file(kFile);
    EXPECT_EQ(text.starts_with("X;before\r\n"), std::string(c.meanwhile) != "picked up" && !blocked);
    if (std::string(c.meanwhile) == "continued") {
      EXPECT_NE(text.find("Y;other\r\n"), std::string::npos);
    }

    EXPECT_EQ(export_june(), 0) << log_text();
    EXPECT_EQ(days_in_file(), (std::multiset<uint32_t>{1, 2}));
    EXPECT_EQ(days_recorded(), (std::multiset<uint32_t>{1, 2}));
    EXPECT_EQ(hidden_files(".tmp"), 0);
    CONTROLEXPORT.remove();
    for (const auto& e : fs::directory_iterator("."))
      if (e.path().string().ends_with(".pub")) fs::remove(e.path());  // left by a stop before the commit
  }
}

// The file cannot take its name after the commit (a folder stands there): the days are
// taken back, and nothing says they went out.
void block_final_name(const char* step) {
  if (std::strcmp(step, "committed") == 0) fs::create_directories(std::string(kFile) + "/inside");
}

TEST_F(Publication, AFileThatCannotTakeItsNameAfterTheCommitTakesItsDaysBack) {
  set_publication_step_hook(block_final_name);
  EXPECT_EQ(export_june(), 1);
  set_publication_step_hook(nullptr);
  EXPECT_TRUE(days_recorded().empty());
  EXPECT_EQ(journal_size(), 0);
  EXPECT_EQ(hidden_files(".pub") + hidden_files(".tmp"), 0);
  EXPECT_NE(log_text().find("n'a pas pu être publié"), std::string::npos) << log_text();
  EXPECT_NE(log_text().find("Exportation abandonnée"), std::string::npos);

  fs::remove_all(kFile);
  EXPECT_EQ(export_june(), 0) << log_text();
  EXPECT_EQ(days_in_file(), (std::multiset<uint32_t>{1, 2}));
}

}  // namespace
}  // namespace plugin
