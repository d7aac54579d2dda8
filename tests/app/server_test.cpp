// Records on a PostgreSQL server, as a head office meets its failures: a password kept
// out of zabowin.ini and out of every message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/run_program.h"
#include "tests/temp_office.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Result;

// zabowin in the folder "office"; `env` comes first ("ZABOWIN_DB=... " or "env -u ...").
Result zabowin(const std::string& args, const std::string& env = "") {
  return testing_support::run_program(env + " " + testing_support::build_dir() + "/zabowin -C office " + args, true);
}

// The environment of a run on the folder's own database, whatever the suite's engine.
const std::string kOwnDatabase = "env -u ZABOWIN_DB";

using Server = testing_support::TempOffice;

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

}  // namespace
