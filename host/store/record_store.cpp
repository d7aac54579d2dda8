#include "host/store/record_store.h"

#include <memory>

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
  if (!store) store = open_sqlite_store();
  return store.get();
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
