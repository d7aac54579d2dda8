// The SQLite engine of the record store: "zabowin.db" in the data folder, in WAL mode,
// one table per host file and one index per key. The only part of the program that
// talks to SQLite.
#pragma once

#include <memory>

#include "host/store/record_store.h"

namespace host {

// Opens (creating when missing) "zabowin.db" in the current folder; nothing (the error
// state set) when it cannot be opened.
std::unique_ptr<RecordStore> open_sqlite_store();

}  // namespace host
