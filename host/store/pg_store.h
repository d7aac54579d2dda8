// The PostgreSQL engine of the record store, for a head office whose records live on a
// server that several workstations share. The same tables, columns and indexes as the
// SQLite engine: texts in UTF-8 compared byte by byte (COLLATE "C"), the row number a
// BIGINT identity that keeps records with equal keys in the order they were added.
//
// Walks fetch their records in batches (keyset pagination: a batch begins just after the
// last record of the one before); statements are prepared once per connection. One
// writer at a time, as on SQLite: every write runs inside a transaction that holds the
// head office's advisory lock, taken with the caller's time-out (10 seconds for writes
// outside the host's transactions). Streams read under one snapshot (REPEATABLE READ).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/store/record_store.h"

namespace host {

// Connects to `url` ("postgresql://USER@HOST/DB", or any libpq connection string);
// nothing (the error state set) when the server cannot be reached. A connection waits
// at most 10 seconds to be made and a statement at most 15 seconds for a lock (a table
// an administrator holds), unless the URL, the environment (PGCONNECT_TIMEOUT,
// PGOPTIONS) or the server set their own; ZABOWIN_DB_TIMEOUT (seconds) shortens both,
// for the tests.
//
// `office`: the host files of the head office the database must hold (the commands that
// work on one): a database that holds none, or not as this program makes it, is refused
// (pg_office.h). Without `office` the tables are made as they are used.
std::unique_ptr<RecordStore> open_pg_store(const std::string& url,
                                           const std::vector<const FileSchema*>* office = nullptr);

// The first half of the head office's advisory write lock; the second half is the hash
// of its schema, so that head offices sharing one server do not wait for each other.
inline constexpr int kWriteLockClass = 2053267823;

// The schema of the head office in `folder` when ZABOWIN_DB_PER_FOLDER is set (the test
// suite runs many head offices on one throwaway server); empty otherwise, and the
// connection's own search path holds.
std::string per_folder_schema(const std::string& folder = ".");

}  // namespace host
