/*
 * Keeps the process's single record store and the switches that govern how it opens. get() opens
 * it on first use and remembers a failed open, so later calls repeat that error instead of
 * retrying. close() drops both the store and the failure, so the next get() starts over.
 * open_for_current_folder picks the engine from the head office's database URL.
 */
#include "host/store/record_store.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/base/error_state.h"
#include "host/store/database_location.h"
#include "host/store/pg_store.h"
#include "host/store/record_file.h"
#include "host/store/sqlite_store.h"

namespace host {
namespace {

bool dry_run_on = false;
bool office_required = false;

std::unique_ptr<RecordStore>& instance() {
  static std::unique_ptr<RecordStore> store;
  return store;
}

// Why the store could not be opened, said again by get() until close().
struct OpenFailure {
  int code;
  std::string text;
};
std::optional<OpenFailure>& open_failure() {
  static std::optional<OpenFailure> failure;
  return failure;
}

}  // namespace

RecordStore* RecordStore::get() {
  auto& store = instance();
  if (store) return store.get();
  // Repeats the first failure's code and text in the error state without trying again.
  if (const auto& failed = open_failure()) {
    set_error(failed->code, failed->text);
    return nullptr;
  }
  store = open_for_current_folder();
  // Recorded right after the failed open, while the error state still holds its code and text.
  if (!store) open_failure() = OpenFailure{ERRORCODE(), ERROR()};
  return store.get();
}

void RecordStore::require_office(bool required) { office_required = required; }

bool RecordStore::close_if_lost() {
  auto& store = instance();
  // With a store, lost only when its connection is gone and nothing is grouped; without one, only
  // after a failed open.
  bool lost = store ? !store->grouping() && store->connection_lost() : open_failure().has_value();
  if (lost) close();
  return lost;
}

std::unique_ptr<RecordStore> RecordStore::open_for_current_folder() {
  std::string url = database_url();
  if (url.empty()) return open_sqlite_store();
  if (is_postgresql_url(url)) {
    if (!office_required) return open_pg_store(url);
    std::vector<const FileSchema*> office;
    // Only when an existing head office is required does the server store receive every
    // RecordFile's schema.
    for (const RecordFile* f : RecordFile::all()) office.push_back(&f->schema());
    return open_pg_store(url, &office);
  }
  set_error(kAccessDenied, "Unknown database " + shown_url(url) + ": a PostgreSQL URL (postgresql://...) is expected");
  return nullptr;
}

void RecordStore::install(std::unique_ptr<RecordStore> store) {
  close();
  instance() = std::move(store);
}

void RecordStore::close() {
  // The files let go of the store before it is destroyed.
  RecordFile::forget_store();
  instance().reset();
  open_failure().reset();
}

bool RecordStore::is_open() { return instance() != nullptr; }

void RecordStore::set_dry_run(bool on) { dry_run_on = on; }

bool RecordStore::dry_run() { return dry_run_on; }

void RecordStore::touch_all() {
  // Advances every known table's generation, so each walk sees its table as changed.
  for (auto& [table, generation] : generations_) ++generation;
}

}  // namespace host
