// The PostgreSQL engine of the record store, inside: the store and what it keeps.
//
// What the store keeps of the server, and what waits to be sent to it:
//  - the read cache (pg_read_cache.h): results and walk batches read while nothing but
//    this connection can change the tables (inside a snapshot, or under the write lock);
//  - under the write lock, per table (pg_locked_table.h): the rows held for lookups, the
//    rows added past the server's last ones, and the writes waiting to be sent
//    (pg_waiting_writes.h).
//
// THE RULE. Every write first goes through what is kept of its table: it drops the
// table's results and walk batches (WriteScope), and it is written into the rows held
// and the rows added (LockedTable::note_*), whether it waits or is sent at once. A read
// is then answered from what is kept, or it goes to the server after send_waiting() for
// its table, so that the server's rows include every write. The one read of the server
// that needs not send first is the one that fills the rows held (read_range): what it
// reads joins rows that already hold every write, and never replaces a row held
// (LockedTable::add_read). The end of a snapshot or of the lock drops everything kept.
//
// tests/host/engines_differential_test.cpp holds the engine to SQLite's answers on
// random sequences of every operation.
//
// The parts of the engine, each in a file of its own:
//  - pg_connection: the connection, its statements, COPY and the server's errors;
//  - pg_statements, pg_values: the SQL text and the values as texts;
//  - pg_walks: the walks in batches, and the walks of the rows held;
//  - pg_held_reads.cpp: the reads answered from what the write lock lets it hold;
//  - pg_waiting_writes.cpp (with its class): the writes that wait, and their sending;
//  - pg_store.cpp: the record store's operations, streams and transactions.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/store/pg_connection.h"
#include "host/store/pg_locked_table.h"
#include "host/store/pg_office.h"
#include "host/store/pg_read_cache.h"
#include "host/store/pg_statements.h"
#include "host/store/pg_walks.h"
#include "host/store/record_store.h"

namespace host {

class PgStore : public RecordStore {
 public:
  explicit PgStore(std::unique_ptr<PgConnection> connection) : connection_(std::move(connection)) {}
  ~PgStore() override;

  bool create_storage(const FileSchema& schema) override;
  bool erase_all(const FileSchema& schema) override;
  int64_t count(const FileSchema& schema) override;
  ReadResult get(const FileSchema& schema, int key, const std::vector<FieldValue>& values, void* buffer,
                 int64_t& row) override;
  ReadResult get_row(const FileSchema& schema, int64_t row, void* buffer) override;
  bool insert(const FileSchema& schema, const void* buffer, int64_t& row) override;
  ReadResult update(const FileSchema& schema, int64_t row, const void* buffer) override;
  bool erase(const FileSchema& schema, int64_t row) override;
  RecordWalk* walk(const FileSchema& schema, const WalkSpec& spec, const std::vector<FieldValue>& values,
                   int64_t row) override;
  bool begin_stream() override;
  bool end_stream() override;
  bool begin_transaction(int timeout_seconds) override;
  bool commit() override;
  bool rollback() override;
  bool in_transaction() const override { return transaction_; }
  bool grouping() const override { return transaction_ || stream_began_; }
  bool commit_outcome_unknown() const override { return commit_outcome_unknown_; }
  bool connection_lost() override { return connection_->lost(); }
  bool record_version() override { return record_pg_office_version(connection_->get(), kBusyTimeoutMs / 1000); }

  PgConnection& connection() { return *connection_; }
  // True while what is read cannot change but by this connection's own writes: inside a
  // snapshot, or holding the write lock every writer takes.
  bool stable() const { return write_locked_ || stream_began_; }
  PgReadCache& reads() { return reads_; }
  // A read, given from what was kept when the same read was made before while stable.
  SharedResult run_read(const FileSchema& schema, const std::string& sql, const Params& params);

  // Sends every write of the table that waits; false (the error state set) when the
  // server refuses them. Every statement that reads the table on the server comes after
  // it.
  bool send_waiting(const FileSchema& schema);
  // What the connection holds of a table under the write lock, if it was set up.
  LockedTable* locked_if_any(const FileSchema& schema);
  // A walk past the rows held from `first` on found nothing on the server.
  void note_nothing_after(const FileSchema& schema, int key, const std::string& first) {
    if (LockedTable* table = locked_if_any(schema)) table->set_nothing_after(key, first);
  }

 private:
  class WriteScope;
  enum class RangeRead { kHeld, kTooLarge, kFailed };
  // A table's statements, built once, and its walks, made at their first use.
  struct Table {
    explicit Table(const FileSchema& schema) : sql(schema) {}
    PgStatements sql;
    std::map<int, std::unique_ptr<PgWalk>> walks;  // by key, start and direction
    std::map<int, std::unique_ptr<HeldWalk>> held_walks;
  };

  Table& table_of(const FileSchema& schema);
  const PgStatements& statements_of(const FileSchema& schema) { return table_of(schema).sql; }
  ReadResult read_one(const FileSchema& schema, const SharedResult& res, void* buffer, int64_t& row);

  // Reads answered from what the write lock lets the connection hold
  // (pg_held_reads.cpp).
  //
  // Inside a host transaction (which holds the write lock), writes wait to be sent and
  // lookups are answered from what the connection holds of the table.
  bool writes_wait() const { return transaction_ && write_locked_ && !single_write_; }
  // The table's state under the write lock, set up at its first use; nothing (the
  // error state set) when the server cannot say how the table is made.
  LockedTable* locked(const FileSchema& schema);
  // The table ready for lookups: read whole when it is small.
  LockedTable* viewed(const FileSchema& schema);
  RangeRead read_range(const FileSchema& schema, LockedTable& table, int key, const std::string& first);
  bool learn_viewed_end(const FileSchema& schema, LockedTable& table);
  // The keys whose first part is a whole number in ascending order.
  static std::vector<int> ordered_keys(const FileSchema& schema, const LockedTable& table);
  // A lookup answered from what the connection holds; nothing when it cannot be.
  std::optional<ReadResult> get_held(const FileSchema& schema, int key, const std::vector<FieldValue>& values,
                                     const Params& params, void* buffer, int64_t& row);
  // A lookup inside a walk's batch kept on the same key; nothing when no batch holds it.
  std::optional<ReadResult> get_in_range(const FileSchema& schema, int key, const std::vector<FieldValue>& values,
                                         void* buffer, int64_t& row);
  // A walk begun among the rows held under the write lock; nothing when it cannot be.
  RecordWalk* held_walk(const FileSchema& schema, const WalkSpec& spec, const std::vector<FieldValue>& values,
                        int code);

  // Writes that wait, and their sending (pg_waiting_writes.cpp).
  //
  // An add that waits to be sent: its row number taken from the table's sequence.
  bool add_waiting(const FileSchema& schema, LockedTable& table, const Params& params, int64_t& row);
  // A rewrite that waits to be sent (of a row waiting, or of a row held whose unique
  // values stay): whether it worked; nothing when it must go to the server now.
  std::optional<bool> rewrite_waiting(const FileSchema& schema, LockedTable& table, int64_t row, const Params& params);
  // A rewrite sent now, after the writes waiting; `table` when the write lock keeps one.
  ReadResult rewrite_now(const FileSchema& schema, LockedTable* table, int64_t row, Params params);
  bool reserve_rows(const FileSchema& schema, LockedTable& table);
  bool send_all_waiting();
  bool send_adds(const FileSchema& schema, const WaitingWrites::Adds& rows);
  bool send_rewrites(const FileSchema& schema, const WaitingWrites::Rewrites& rows);

  // Streams and transactions (pg_store.cpp).
  //
  // Takes the head office's write lock inside the open engine transaction.
  bool lock_for_writing(int timeout_seconds);
  // Forgets what the write lock let the connection keep.
  void release_locked() {
    locked_.clear();
    write_locked_ = false;
  }
  bool end_engine_transaction(const char* word);
  bool commit_open_stream();
  // Forgets what a transaction taken back made: what was kept, and the tables made in it.
  void forget_taken_back();
  const char* end_word() const { return dry_run() ? "ROLLBACK" : "COMMIT"; }

  std::unique_ptr<PgConnection> connection_;
  std::unordered_map<const FileSchema*, Table> tables_;
  std::unordered_set<std::string> ready_;
  PgReadCache reads_;
  int stream_depth_ = 0;
  bool stream_began_ = false;  // the open engine transaction belongs to the streams
  bool transaction_ = false;
  bool commit_outcome_unknown_ = false;  // the last COMMIT was sent and the connection lost
  bool write_locked_ = false;            // the open engine transaction holds the write lock
  bool single_write_ = false;            // the open transaction is a single write's own
  std::unordered_map<const FileSchema*, std::unique_ptr<LockedTable>> locked_;
};

// A write outside the host's transactions: inside a stream it takes the write lock for
// the rest of the stream; alone it is a transaction of its own, with the lock. Every
// write of a table begins with one: what the read cache kept of the table is dropped.
class PgStore::WriteScope {
 public:
  WriteScope(PgStore& store, const FileSchema& schema);
  ~WriteScope();
  bool ok() const { return ok_; }
  // Ends a write of its own: committed when it worked, taken back otherwise.
  bool finish(bool worked);

 private:
  PgStore& store_;
  bool own_ = false;
  bool ok_ = false;
};

}  // namespace host
