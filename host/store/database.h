// The process's connection to the head office database ("zabowin.db" in the data folder).
//
// One SQLite database in WAL mode holds every host file as a table. The connection opens
// on first use, in the current folder (the data folder). Writes outside a transaction or
// a stream commit on their own; streams and transactions group them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace host {

class Database {
 public:
  // The connection, opened (and the file created) on first use. Nothing when the database
  // cannot be opened; the error state then says why.
  static Database* get();
  // Closes the connection; the next get() opens the database of the current folder.
  static void close();
  // True when a connection is open.
  static bool is_open();

  sqlite3* handle() const { return db_; }

  // A prepared statement for `sql`, kept for the life of the connection. Each call
  // returns the same statement for the same text; it is reset before being returned
  // unless `keep_state` is true.
  sqlite3_stmt* statement(const std::string& sql);

  // Runs SQL that returns no rows. Sets the error state and returns false on failure.
  bool exec(const std::string& sql);

  // Write generations: each write to a table advances its number, so that a walk knows
  // when its statement may no longer see the table as it is.
  uint64_t generation(const std::string& table) { return generations_[table]; }
  // The counter itself, which stays in place while the connection lives (a file keeps
  // it at hand instead of looking its table up on every read).
  uint64_t& generation_slot(const std::string& table) { return generations_[table]; }
  void touch_all();

  // Tables whose storage was created or checked on this connection.
  bool storage_ready(const std::string& table) const { return ready_.count(table) > 0; }
  void mark_storage_ready(const std::string& table) { ready_.insert(table); }

  // Streams: a run of many writes inside one SQLite transaction (unless a transaction
  // is already open). Nested streams share it; the last flush commits.
  bool begin_stream();
  bool end_stream();

  // The host's transactions. begin fails with kFileLocked when another process holds
  // the database for writing longer than `timeout_seconds`.
  bool begin_transaction(int timeout_seconds);
  bool commit();
  bool rollback();
  bool in_transaction() const { return transaction_; }

  // A dry run: every commit (of a transaction or a stream) takes the writes back
  // instead, and says it worked. The records end as they were; the run reports what it
  // would have done.
  static void set_dry_run(bool dry_run);

  // Sets the error state from the connection's last error.
  void set_sqlite_error(int rc);

  ~Database();

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  bool commit_open_stream();

  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
  std::unordered_map<std::string, uint64_t> generations_;
  std::unordered_set<std::string> ready_;
  int stream_depth_ = 0;
  bool stream_began_ = false;  // the open SQLite transaction belongs to the streams
  bool transaction_ = false;
};

// Default time a write waits for another process's lock before failing.
constexpr int kBusyTimeoutMs = 10000;

}  // namespace host
