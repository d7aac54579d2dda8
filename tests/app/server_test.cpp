// Records on a PostgreSQL server, as a head office meets its failures: a password kept
// out of zabowin.ini and out of every message, a server that never answers and a table
// an administrator locked end the command within its time-out, a database without a head
// office is refused, a store that cannot be opened still leaves a failed run log, and a
// store whose connection was lost opens again at the next run.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/base/error_state.h"
#include "host/store/records.h"
#include "tests/app/run_program.h"
#include "tests/other_workstation.h"
#include "tests/temp_office.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Result;

// zabowin in the folder "office"; `env` comes first ("ZABOWIN_DB=... " or "env -u ...").
Result zabowin(const std::string& args, const std::string& env = "") {
  return testing_support::run_program(env + " " + testing_support::build_dir() + "/zabowin -C office " + args, true);
}

// The environment of a run on the folder's own database, whatever the suite's engine.
const std::string kOwnDatabase = "env -u ZABOWIN_DB -u PGCONNECT_TIMEOUT -u ZABOWIN_DB_TIMEOUT";

// A socket on 127.0.0.1: listening and holding every connection without a word
// (`listening`), or bound without listening, so that connecting is refused.
class Loopback {
 public:
  explicit Loopback(bool listening) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    if (listening && ::listen(fd_, 8) == 0) silent_ = std::thread([this] { hold_connections(); });
  }
  ~Loopback() {
    stop_ = true;
    if (silent_.joinable()) silent_.join();
    for (int fd : held_) ::close(fd);
    ::close(fd_);
  }
  std::string url() const { return "postgresql://zabo@127.0.0.1:" + std::to_string(port_) + "/ho"; }

 private:
  void hold_connections() {
    pollfd p{fd_, POLLIN, 0};
    while (!stop_)
      if (::poll(&p, 1, 100) > 0)
        if (int fd = ::accept(fd_, nullptr, nullptr); fd >= 0) held_.push_back(fd);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread silent_;
  std::vector<int> held_;
};

class Server : public testing_support::TempOffice {
 protected:
  // A folder naming the server `url` in its zabowin.ini, as init writes it.
  void office_on(const std::string& url) {
    fs::create_directory("office");
    std::ofstream("office/zabowin.ini") << "[Database]\nURL=" << url << "\n";
  }
  std::vector<fs::path> logs() {
    std::vector<fs::path> found;
    if (fs::exists("office/LOG"))
      for (const auto& e : fs::directory_iterator("office/LOG"))
        if (e.path().filename().string()[0] != '.') found.push_back(e.path());  // the journal's entries
    return found;
  }
};

TEST_F(Server, APasswordIsNeverWrittenIntoZabowinIniNorShown) {
  ASSERT_EQ(zabowin("init", kOwnDatabase).status, 0);
  const struct {
    std::string args, env;
  } cases[] = {
      {"init --db postgresql://zabo:secret@127.0.0.1:1/ho", kOwnDatabase},
      {"init --db 'postgresql://zabo@127.0.0.1:1/ho?password=secret'", kOwnDatabase},
      {"init", kOwnDatabase + " ZABOWIN_DB=postgresql://zabo:secret@127.0.0.1:1/ho"},
      {"migrate --to postgresql://zabo:secret@127.0.0.1:1/ho", kOwnDatabase},
  };
  for (const auto& c : cases) {
    Result r = zabowin(c.args, c.env);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find("holds a password"), std::string::npos) << r.err;
    for (const char* way : {"~/.pgpass", "pg_service.conf", "PGPASSWORD"})
      EXPECT_NE(r.err.find(way), std::string::npos) << way << "\n" << r.err;
    EXPECT_EQ((r.out + r.err).find("secret"), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_file("office/zabowin.ini").find("Database"), std::string::npos);
  // A password given for one run is never shown either, whatever the failure.
  for (const char* url : {"postgresql://zabo:secret@127.0.0.1:1/ho", "postgresql://zabo:%zzsecret@127.0.0.1:1/ho"}) {
    Result r = zabowin("status", kOwnDatabase + " ZABOWIN_DB='" + url + "'");
    EXPECT_EQ(r.status, 1) << url;
    EXPECT_NE(r.err.find("Cannot connect to the database server"), std::string::npos) << r.err;
    EXPECT_EQ((r.out + r.err).find("secret"), std::string::npos) << r.err;
  }
}

// Without a time-out libpq waits for the server's first word for ever.
TEST_F(Server, AServerThatNeverAnswersEndsTheCommandWithinItsTimeOut) {
  Loopback silent(true);
  const struct {
    std::string url;
    double at_least, at_most;
  } cases[] = {
      {silent.url(), 9, 15},                          // ours: 10 seconds
      {silent.url() + "?connect_timeout=2", 1.5, 6},  // the URL's own
  };
  for (const auto& c : cases) {
    office_on(c.url);
    auto start = std::chrono::steady_clock::now();
    Result r = zabowin("status", kOwnDatabase);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 1) << c.url;
    EXPECT_NE(r.err.find("Cannot connect to the database server"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("timeout"), std::string::npos) << r.err;
    EXPECT_GE(seconds, c.at_least) << c.url;
    EXPECT_LE(seconds, c.at_most) << c.url;
  }
}

TEST_F(Server, ATableLockedByAnAdministratorEndsStatusWithAClearError) {
  if (!testing_support::on_postgresql()) GTEST_SKIP() << "needs a PostgreSQL server (ZABOWIN_DB)";
  ASSERT_EQ(zabowin("init").status, 0);
  testing_support::OtherWorkstation admin("office");
  ASSERT_TRUE(admin.exec(R"(BEGIN; LOCK TABLE "ENTVTE" IN ACCESS EXCLUSIVE MODE)"));
  auto start = std::chrono::steady_clock::now();
  Result r = zabowin("status", "ZABOWIN_DB_TIMEOUT=2");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("lock timeout (another session held a lock for longer than the time-out)"), std::string::npos)
      << r.err;
  EXPECT_LT(seconds, 8);
  admin.release();
  EXPECT_EQ(zabowin("status").status, 0);
}

TEST_F(Server, ADatabaseWithoutAHeadOfficeIsRefusedAndLeftAsItWas) {
  if (!testing_support::on_postgresql()) GTEST_SKIP() << "needs a PostgreSQL server (ZABOWIN_DB)";
  office_on(std::getenv("ZABOWIN_DB"));
  for (const char* command : {"status", "export-accounting --from 04/06/2010 --to 05/06/2010"}) {
    Result r = zabowin(command);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_NE(r.err.find("holds no head office (no table ENTVTE, DEBIT, DETVTE, CONTROLE): zabowin -C " +
                         (dir_ / "office").string() + " init --db postgresql:// makes one"),
              std::string::npos)
        << r.err;
  }
  testing_support::OtherWorkstation admin("office");
  ASSERT_TRUE(admin.exec("SELECT 1 FROM pg_tables WHERE schemaname = current_schema()"));
  EXPECT_EQ(admin.rows(), 0) << "no table was made";

  ASSERT_EQ(zabowin("init").status, 0);
  ASSERT_TRUE(admin.exec("SELECT version FROM zabowin_version WHERE version = 1"));
  EXPECT_EQ(admin.rows(), 1);
  EXPECT_EQ(zabowin("status").status, 0);
  // A head office made before the version was recorded is taken and given it.
  ASSERT_TRUE(admin.exec("DROP TABLE zabowin_version"));
  EXPECT_EQ(zabowin("status").status, 0);
  ASSERT_TRUE(admin.exec("SELECT version FROM zabowin_version WHERE version = 1"));
  EXPECT_EQ(admin.rows(), 1);
  // Tables of a later version, or changed by hand, are refused by their name.
  const struct {
    const char* change;
    const char* says;
  } cases[] = {
      {"UPDATE zabowin_version SET version = 2", "is of version 2, made by a later zabowin"},
      {R"(ALTER TABLE "DETVTE" DROP COLUMN "PVT")",
       "The table DETVTE of the database postgresql:// lacks the column PVT"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(admin.exec(c.change)) << c.change;
    Result r = zabowin("status");
    EXPECT_EQ(r.status, 1) << c.change;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    ASSERT_TRUE(admin.exec("UPDATE zabowin_version SET version = 1"));
  }
}

// Every command that runs a procedure leaves a run log when its records cannot be
// opened: an unattended control is seen to have failed.
TEST_F(Server, AStoreThatCannotBeOpenedLeavesAFailedRunLog) {
  Loopback refusing(false);
  office_on(refusing.url());
  std::ofstream("VTEN00112.txt") << "";
  const std::string commands[] = {
      "control --file ctl.csv",
      "export-accounting --from 04/06/2010 --to 05/06/2010",
      "export-interchange --date 05/06/2010 --stores 12 --map 12=112",
      "export-dxr --id F1 --company S2K --date 05/06/2010 --stores 12 --map 12=123",
      "import VTEN00112.txt --rfs 12",
  };
  for (const std::string& command : commands) {
    fs::remove_all("office/LOG");
    Result r = zabowin(command + " --json", kOwnDatabase);
    EXPECT_EQ(r.status, 1) << command << "\n" << r.err;
    std::vector<fs::path> made = logs();
    ASSERT_EQ(made.size(), 1u) << command;
    EXPECT_TRUE(made[0].string().ends_with("E.INF")) << made[0];
    std::string log = read_file(made[0]);
    EXPECT_NE(log.find("Erreur : le traitement n'a pas pu commencer : Cannot connect to the database server"),
              std::string::npos)
        << log;
    nlohmann::json report = nlohmann::json::parse(r.out);
    EXPECT_EQ(report["outcome"], "errors") << command;
    EXPECT_NE(report["log"].get<std::string>().find(made[0].filename().string()), std::string::npos) << r.out;
    EXPECT_EQ(report["errors"].size(), 1u) << r.out;
  }
}

// The desktop closes a store that lost its server before each window: the operation
// that meets the loss fails, the next run works. Never inside a transaction.
TEST_F(Server, AStoreThatLostItsConnectionOpensAgainAtTheNextRun) {
  if (!testing_support::on_postgresql()) GTEST_SKIP() << "needs a PostgreSQL server (ZABOWIN_DB)";
  using namespace host;
  testing_support::OtherWorkstation admin;
  // The store's session, found by its name among the suite's.
  std::string name = "zabo-test-" + std::to_string(::getpid());
  ::setenv("PGAPPNAME", name.c_str(), 1);
  auto end_session = [&] {
    return admin.exec("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE application_name = '" + name +
                      "'") &&
           admin.rows() == 1;
  };
  ENTVTE.open();
  EV.NO_ENT = 1;
  ENTVTE.add();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  auto read_day = [] {
    EV.NO_ENT = 1;
    ENTVTE.get(EV_K_NO_ENT);
    return ERRORCODE();
  };

  ASSERT_TRUE(end_session());
  EXPECT_TRUE(is_read_failure(read_day()));
  EXPECT_NE(ERROR(), "");
  EXPECT_TRUE(RecordStore::close_if_lost());
  ENTVTE.open();
  EXPECT_EQ(read_day(), 0) << ERROR();

  // Lost inside a transaction: the store stays until the transaction is taken back.
  ASSERT_TRUE(RecordStore::get()->begin_transaction(5));
  ASSERT_TRUE(end_session());
  EXPECT_TRUE(is_read_failure(read_day()));
  EXPECT_FALSE(RecordStore::close_if_lost());
  RecordStore::get()->rollback();
  EXPECT_TRUE(RecordStore::close_if_lost());
  ENTVTE.open();
  EXPECT_EQ(read_day(), 0) << ERROR();
  ::unsetenv("PGAPPNAME");
}

}  // namespace
