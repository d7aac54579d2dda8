// zabowin init: an empty head office, the database with every file.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "app/command.h"
#include "app/command_support.h"
#include "app/office_database.h"
#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/runtime/paths.h"
#include "host/store/database_location.h"
#include "host/store/record_json.h"
#include "host/store/record_store.h"
#include "host/store/records.h"

namespace app {
namespace {

// Only its options, run and url_; the other Command members it relies on are inherited.
class InitCommand : public Command {
 public:
  void add_options(CLI::App& c, CLI::App&) override {
    // The URL kept in url_ goes to choose_office_database; left out, it stays empty.
    c.add_option("--db", url_,
                 "Keep the records on a PostgreSQL server that several workstations share "
                 "(postgresql://USER@HOST/DATABASE), instead of zabowin.db in the data folder; "
                 "written under [Database] in zabowin.ini, so without a password (~/.pgpass, "
                 "pg_service.conf or PGPASSWORD keep it)")
        ->type_name("URL");
  }
  int run() override {
    // The database is chosen before RecordStore::get, so the store opened next is the chosen one;
    // a nonzero status is returned as it is.
    if (int status = choose_office_database(url_); status != 0) return status;
    host::RecordStore* store = host::RecordStore::get();
    if (!store) return fail(host::to_utf8(host::ERROR()));
    // The loop stops at the first file whose storage cannot be made and undoes nothing for the
    // files already made.
    for (host::RecordFile* f : host::RecordFile::all())
      if (!f->create_storage()) return fail(std::string(f->name()) + ": " + host::to_utf8(host::ERROR()));
    // The version is recorded only once every file has its storage.
    if (!store->record_version())
      return fail("cannot record the version of the tables: " + host::to_utf8(host::ERROR()));
    std::cout << "Head office ready: " << office_database_shown() << "\n";
    return 0;
  }

 private:
  std::string url_;
};

}  // namespace

std::unique_ptr<Command> make_init_command() { return std::make_unique<InitCommand>(); }

}  // namespace app
