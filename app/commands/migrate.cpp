// zabowin migrate: copies the head office between its two engines, and proves the copy.
//   --to URL    from the folder's database (zabowin.db) to a PostgreSQL server
//   --from URL  from a PostgreSQL server into zabowin.db in the folder
// Both stores are held for writing during the copy; the copy is one transaction on the
// target, compared record by record with the source, and every sales day must read the
// same export state on both before the folder is pointed at the target.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/command.h"
#include "app/command_support.h"
#include "app/office_database.h"
#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/runtime/ini.h"
#include "host/runtime/paths.h"
#include "host/store/database_location.h"
#include "host/store/pg_store.h"
#include "host/store/record_file.h"
#include "host/store/sqlite_store.h"
#include "host/store/store_copy.h"

namespace app {
namespace {

// The copy's progress, redrawn in place on a terminal: "Copying DETVTE  45%".
void show_copy_progress(const host::FileSchema& table, int64_t copied, int64_t total) {
  if (!::isatty(STDERR_FILENO)) return;
  int percent = total > 0 ? int(copied * 100 / total) : 100;
  std::cerr << "\rCopying " << table.name << "  " << percent << "%\033[K" << std::flush;
}

class MigrateCommand : public Command {
 public:
  void add_options(CLI::App& c, CLI::App&) override {
    auto* to = c.add_option("--to", to_, "Copy the head office to this PostgreSQL server (postgresql://USER@HOST/DB)");
    auto* from = c.add_option("--from", from_, "Copy the head office from this PostgreSQL server into zabowin.db");
    to->type_name("URL");
    from->type_name("URL");
    to->excludes(from);
    c.footer(
        "The target must hold no records. Once the copy is verified (the same records in the same order, and\n"
        "every sales day in the same export state), zabowin.ini names the new database; the old one is kept\n"
        "as it was, unused. Run it while no other workstation works on the head office.");
  }
  int run() override;

 private:
  bool check_options();
  // The database the folder uses now: the one the copy reads.
  std::unique_ptr<host::RecordStore> open_source() const;
  bool open_stores();
  bool states_of_source(nlohmann::json& states);
  bool point_folder_at_target();
  bool point_folder_back();
  void print_summary(const host::StoreCopy& copy, size_t days) const;

  std::string to_, from_;
  std::string previous_url_;  // the server the folder named before, if any
  std::unique_ptr<host::RecordStore> source_, target_;
};

int MigrateCommand::run() {
  if (!check_options()) return 2;
  if (!open_stores()) return 1;
  std::vector<const host::FileSchema*> tables;
  for (host::RecordFile* f : host::RecordFile::all()) tables.push_back(&f->schema());
  host::StoreCopy copy(*source_, *target_, show_copy_progress);
  bool copied = copy.copy(tables, host::kBusyTimeoutMs / 1000);
  if (::isatty(STDERR_FILENO)) std::cerr << "\r\033[K";
  if (!copied) return fail("nothing was copied: " + copy.error());
  nlohmann::json before, after;
  if (!states_of_source(before)) return 1;
  if (!copy.commit()) return fail("nothing was copied: " + copy.error());
  if (!target_->record_version())
    return fail("the copy is made, but the version of its tables cannot be recorded: " + host::to_utf8(host::ERROR()));
  if (!point_folder_at_target()) return 1;
  host::RecordStore::close();
  if (sales_day_states(after) != 0 || after != before) {
    if (!point_folder_back())
      return fail(
          "the copy does not read every sales day in the same export state, and zabowin.ini cannot name "
          "the database it used before (" +
          host::to_utf8(host::ERROR()) + "): set [Database] URL back by hand");
    return fail("the copy does not read every sales day in the same export state; the folder still uses " +
                (to_.empty() ? host::shown_url(from_) : std::string("its own database")));
  }
  copy.release();
  print_summary(copy, before.size());
  return 0;
}

bool MigrateCommand::check_options() {
  if (to_.empty() == from_.empty()) return fail("give --to URL or --from URL", 2), false;
  if (const char* env = std::getenv("ZABOWIN_DB"); env && *env)
    return fail("ZABOWIN_DB is set: migrate copies the database the folder itself names; unset it", 2), false;
  const std::string& url = to_.empty() ? from_ : to_;
  if (!host::is_postgresql_url(url))
    return fail("not a PostgreSQL URL: " + host::shown_url(url) + " (expected postgresql://USER@HOST/DATABASE)", 2),
           false;
  if (!to_.empty() && host::url_holds_password(to_)) return fail(password_refusal(to_), 2), false;
  previous_url_ = host::configured_database_url();
  if (!to_.empty() && !holds_head_office(host::to_utf8(host::current_folder()))) return false;
  if (!to_.empty() && previous_url_ == to_)
    return fail("the head office is already on " + host::shown_url(to_), 2), false;
  return true;
}

std::unique_ptr<host::RecordStore> MigrateCommand::open_source() const {
  if (to_.empty()) return host::open_pg_store(from_);
  return previous_url_.empty() ? host::open_sqlite_store() : host::open_pg_store(previous_url_);
}

bool MigrateCommand::open_stores() {
  source_ = open_source();
  if (source_) target_ = to_.empty() ? host::open_sqlite_store() : host::open_pg_store(to_);
  if (!source_ || !target_) return fail(host::to_utf8(host::ERROR())), false;
  return true;
}

// The export states read through a connection of their own to the source, which the copy
// still holds (reading needs no lock).
bool MigrateCommand::states_of_source(nlohmann::json& states) {
  std::unique_ptr<host::RecordStore> reader = open_source();
  if (!reader) return fail(host::to_utf8(host::ERROR())), false;
  host::RecordStore::install(std::move(reader));
  int status = sales_day_states(states);
  host::RecordStore::close();
  return status == 0;
}

bool MigrateCommand::point_folder_at_target() {
  host::keep_ini_writes(true);
  if (host::PUTINI(host::kDatabaseSection, host::kDatabaseKey, to_, host::kIniFile)) return true;
  fail("the copy is made, but zabowin.ini cannot name it: " + host::to_utf8(host::ERROR()));
  return false;
}

bool MigrateCommand::point_folder_back() {
  return host::PUTINI(host::kDatabaseSection, host::kDatabaseKey, previous_url_, host::kIniFile);
}

void MigrateCommand::print_summary(const host::StoreCopy& copy, size_t days) const {
  int64_t records = 0;
  for (const host::TableCopy& t : copy.copied()) {
    if (t.records > 0) std::cout << t.schema->name << "  " << t.records << " records\n";
    records += t.records;
  }
  std::cout << "Head office copied "
            << (to_.empty() ? "from " + host::shown_url(from_) + " into zabowin.db" : "to " + host::shown_url(to_))
            << ": " << copy.copied().size() << " files, " << records << " records, " << days
            << " sales days in the same export state.\n";
  if (to_.empty())
    std::cout << "zabowin.ini names no server any more; the server's records are kept as they were.\n";
  else
    std::cout << "zabowin.ini now names the server; " << office_database_shown()
              << " is used from now on, and zabowin.db is kept as it was.\n";
}

}  // namespace

std::unique_ptr<Command> make_migrate_command() { return std::make_unique<MigrateCommand>(); }

}  // namespace app
