#include "host/store/record_store.h"

#include <memory>

#include "host/base/error_state.h"
#include "host/store/database_location.h"
#include "host/store/pg_store.h"
#include "host/store/record_file.h"
#include "host/store/sqlite_store.h"

namespace host {
namespace {

bool dry_run_on = false;

std::unique_ptr<RecordStore>& instance() {
  static std::unique_ptr<RecordStore> store;
  return store;
}

}  // namespace

RecordStore* RecordStore::get() {
  auto& store = instance();
  if (store) return store.get();
  std::string url = database_url();
  if (url.empty())
    store = open_sqlite_store();
  else if (is_postgresql_url(url))
    store = open_pg_store(url);
  else
    set_error(kAccessDenied,
              "Unknown database " + shown_url(url) + ": a PostgreSQL URL (postgresql://...) is expected");
  return store.get();
}

void RecordStore::install(std::unique_ptr<RecordStore> store) {
  close();
  instance() = std::move(store);
}

void RecordStore::close() {
  RecordFile::forget_store();
  instance().reset();
}

bool RecordStore::is_open() { return instance() != nullptr; }

void RecordStore::set_dry_run(bool on) { dry_run_on = on; }

bool RecordStore::dry_run() { return dry_run_on; }

void RecordStore::touch_all() {
  for (auto& [table, generation] : generations_) ++generation;
}

}  // namespace host
