// The record store: the engine under the host's record files.
//
// A RecordFile (record_file.h) keeps the host's record semantics (its buffer, its keys,
// its walk, the error codes); the store keeps the records. Each host file is a table of
// the store, one column per field, with one index per key in the key's order (a
// descending part included); records with equal key values come in the order they were
// added (their row number). The store reads records into a file's buffer and writes
// them from it, in the host's layout (schema.h): texts are Windows-1252 in the buffer
// and UTF-8 in the store.
//
// Every operation that fails sets the runtime's error state (error_state.h) with the
// host's code: 32 for a lock held too long by another process, 40 for a duplicate unique
// key, 5 when access is denied, 90 for any other failure of the engine.
//
// One store is open per process, on the head office of the current folder: SQLite in
// "zabowin.db" (sqlite_store.cpp), or the PostgreSQL server the head office names
// (pg_store.cpp, database_location.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/store/schema.h"

namespace host {

// One key or column value: integers (and dates, times, decimals) or text.
struct FieldValue {
  bool is_text = false;
  int64_t number = 0;
  std::string text;  // Windows-1252, without trailing blanks
  bool operator==(const FieldValue&) const = default;
};

enum class ReadResult {
  kFound,   // a record was read into the buffer
  kNone,    // no record (not found, or the end of the walk)
  kFailed,  // the engine failed; the error state says why
};

// Where a walk starts, in the order of its key (or in row order without a key).
enum class WalkStart {
  kFirst,  // before the first record
  kFrom,   // before the first record whose key values are not below the values given
  kAfter,  // just after the record given by its key values and row
  kAt,     // just before the record given by its key values and row
};

struct WalkSpec {
  int key = -1;  // index into FileSchema::keys; -1 for row order
  WalkStart start = WalkStart::kFirst;
  bool backward = false;
};

// A walk over one table, kept by the store and begun again by RecordStore::walk().
class RecordWalk {
 public:
  virtual ~RecordWalk() = default;
  // The next record into `buffer`, and its row number.
  virtual ReadResult next(void* buffer, int64_t& row) = 0;
  // Releases what the walk holds (its read snapshot); it is not read again until it is
  // begun again.
  virtual void stop() = 0;
};

class RecordStore {
 public:
  // The store of the current folder's head office, opened on first use. Nothing when it
  // cannot be opened; the error state then says why, and get() says it again without
  // trying again until close() (one command waits once for a server that does not answer).
  static RecordStore* get();
  // From now on the store opens only a head office already made: a server's database
  // without the head office's tables is refused, naming the command that makes one. The
  // commands that work on a head office ask for it; init, migrate and the tests that make
  // their head office as they go do not.
  static void require_office(bool required);
  // Between two runs (the desktop before each window): closes the store when it has lost
  // its connection to the server and holds no transaction or stream, or when it could not
  // be opened, so that the next get() opens it anew. True when it did.
  static bool close_if_lost();
  // Makes `store` the one get() returns until close(), whatever the folder names: a
  // copy between engines reads each head office through the same files.
  static void install(std::unique_ptr<RecordStore> store);
  // A new store on the head office of the current folder, not installed (a test wraps
  // it in a store that fails on demand); nothing, with the error state, when it cannot.
  static std::unique_ptr<RecordStore> open_for_current_folder();
  // Closes the store; the next get() opens the head office of the current folder.
  static void close();
  static bool is_open();
  // A dry run: every commit (of a transaction or a stream) takes the writes back
  // instead, and says it worked.
  static void set_dry_run(bool dry_run);

  virtual ~RecordStore() = default;

  // The table and the indexes of a host file, made when missing.
  virtual bool create_storage(const FileSchema& schema) = 0;
  // Erases every record of the table.
  virtual bool erase_all(const FileSchema& schema) = 0;
  virtual int64_t count(const FileSchema& schema) = 0;

  // The first record, in row order, whose `key` fields equal `values`.
  virtual ReadResult get(const FileSchema& schema, int key, const std::vector<FieldValue>& values, void* buffer,
                         int64_t& row) = 0;
  // The record of a row number.
  virtual ReadResult get_row(const FileSchema& schema, int64_t row, void* buffer) = 0;
  // Adds the buffer as a new record; `row` receives its row number.
  virtual bool insert(const FileSchema& schema, const void* buffer, int64_t& row) = 0;
  // Rewrites the record of a row from the buffer; kNone when the row is gone.
  virtual ReadResult update(const FileSchema& schema, int64_t row, const void* buffer) = 0;
  virtual bool erase(const FileSchema& schema, int64_t row) = 0;

  // Begins a walk over the table: from `values` (the key's values, for kFrom, kAfter and
  // kAt) and `row` (kAfter and kAt). The walk stays the store's; it is valid until the
  // next walk() of the same table and spec, or until the store closes.
  virtual RecordWalk* walk(const FileSchema& schema, const WalkSpec& spec, const std::vector<FieldValue>& values,
                           int64_t row) = 0;

  // Streams: a run of many writes (or reads under one snapshot) grouped in one engine
  // transaction, unless a transaction is already open. Nested streams share it; the
  // last end commits.
  virtual bool begin_stream() = 0;
  virtual bool end_stream() = 0;
  // The host's transactions: begin fails with 32 when another process holds the store
  // for writing longer than `timeout_seconds`.
  virtual bool begin_transaction(int timeout_seconds) = 0;
  virtual bool commit() = 0;
  virtual bool rollback() = 0;
  virtual bool in_transaction() const = 0;
  // True while writes are grouped (a transaction or a stream is open).
  virtual bool grouping() const = 0;
  // True when the last commit failed in a way that leaves its outcome unknown (the
  // connection to a server was lost while it committed): the writes may be durable.
  virtual bool commit_outcome_unknown() const { return false; }
  // True when the connection to the server is known to be lost (a server restarted, a
  // session ended by its administrator): every operation fails until the store reopens.
  virtual bool connection_lost() { return false; }
  // Marks the store as a head office of this version of its tables (init, and the target
  // of migrate, once their tables are made); false (the error state set) when it cannot.
  virtual bool record_version() { return true; }

  // Write generations: each write to a table advances its number, so that a walk knows
  // when it may no longer see the table as it is. The counter stays in place while the
  // store is open (a file keeps it at hand).
  uint64_t& generation_slot(const std::string& table) { return generations_[table]; }
  void touch_all();

 protected:
  static bool dry_run();

 private:
  std::unordered_map<std::string, uint64_t> generations_;
};

// Default time a write waits for another process's lock before failing.
constexpr int kBusyTimeoutMs = 10000;

}  // namespace host
