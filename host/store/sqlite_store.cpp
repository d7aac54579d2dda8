/*
 * Implements RecordStore on one SQLite database: each record is a table row whose rowid is its row
 * number, and fields move between the C++ record buffer and the columns by the schema's offsets
 * and types. SQL text comes from sql_text, is prepared once and cached by its text, then reset and
 * rebound at each use; a walk keeps its statement and steps it one row per next. Nested streams
 * group writes outside a host transaction into one SQLite transaction, which a host transaction
 * commits before it begins and opens again after it ends. In dry-run mode every ending is a
 * rollback.
 */
#include "host/store/sqlite_store.h"

#include <sqlite3.h>

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/store/record_layout.h"
#include "host/store/sql_text.h"

namespace host {
namespace {

// SQLite parameters are "?n", and the rowid breaks ties even on unique keys.
constexpr SqlStyle kSqliteSql{"?", true};

void bind_value(sqlite3_stmt* stmt, int index, const FieldValue& v) {
  // Numbers go as 64-bit integers whatever the field type; the UTF-8 text is copied by SQLite
  // (SQLITE_TRANSIENT), since the local string dies on return.
  if (!v.is_text) {
    sqlite3_bind_int64(stmt, index, v.number);
    return;
  }
  std::string utf8 = to_utf8(v.text);
  sqlite3_bind_text(stmt, index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Columns 1.. of a row (column 0 is the row number) into the buffer.
void read_row(const FileSchema& schema, sqlite3_stmt* stmt, void* buffer) {
  char* base = static_cast<char*>(buffer);
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    const FieldDef& f = schema.fields[i];
    int col = int(i) + 1;
    char* p = base + f.offset;
    switch (f.type) {
      case FieldType::kText:
        store_utf8_text(p, f.size, reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                        size_t(sqlite3_column_bytes(stmt, col)));
        break;
      case FieldType::kReal:
        *reinterpret_cast<double*>(p) = sqlite3_column_double(stmt, col);
        break;
      case FieldType::kSReal:
        *reinterpret_cast<float*>(p) = static_cast<float>(sqlite3_column_double(stmt, col));
        break;
      default:
        store_integer(p, f.type, sqlite3_column_int64(stmt, col));
        break;
    }
  }
}

// The buffer's fields as parameters ?1..?n.
void bind_fields(const FileSchema& schema, sqlite3_stmt* stmt, const void* buffer) {
  const char* base = static_cast<const char*>(buffer);
  // One scratch string serves every text field: SQLITE_TRANSIENT copies each value at bind time,
  // so the next field may overwrite it.
  std::string scratch;
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    const FieldDef& f = schema.fields[i];
    int index = int(i) + 1;
    const char* p = base + f.offset;
    switch (f.type) {
      case FieldType::kText: {
        std::string_view text = utf8_text(p, f.size, scratch);
        sqlite3_bind_text(stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        break;
      }
      case FieldType::kReal:
        sqlite3_bind_double(stmt, index, *reinterpret_cast<const double*>(p));
        break;
      case FieldType::kSReal:
        sqlite3_bind_double(stmt, index, *reinterpret_cast<const float*>(p));
        break;
      default:
        sqlite3_bind_int64(stmt, index, load_integer(p, f.type));
        break;
    }
  }
}

class SqliteStore;

// A walk: one prepared statement stepping through the rows.
class SqliteWalk : public RecordWalk {
 public:
  SqliteWalk(SqliteStore& store, const FileSchema& schema, sqlite3_stmt* stmt)
      : store_(store), schema_(schema), stmt_(stmt) {}
  ReadResult next(void* buffer, int64_t& row) override;
  // Resetting ends the walk early and releases its read snapshot; the statement stays prepared for
  // the next walk with the same spec.
  void stop() override { sqlite3_reset(stmt_); }
  sqlite3_stmt* statement() const { return stmt_; }

 private:
  SqliteStore& store_;
  const FileSchema& schema_;
  sqlite3_stmt* stmt_;
};

// The statements of one table, built once.
struct TableStatements {
  // get[k] is the lookup SQL of key k in the schema's key order; walks holds one walk per code
  // computed in walk().
  std::vector<std::string> get;  // by key
  std::string add, put, del, count, get_row;
  std::map<int, std::unique_ptr<SqliteWalk>> walks;  // by key, start and direction
};

class SqliteStore : public RecordStore {
 public:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  ~SqliteStore() override;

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
  bool grouping() const override { return !sqlite3_get_autocommit(db_); }

  bool exec(const std::string& sql);
  void exec_quietly(const char* sql);
  // Walks begin again, and tables made inside the transaction taken back are made again
  // at their next use.
  void writes_taken_back() {
    touch_all();
    ready_.clear();
  }
  void set_sqlite_error(int rc);

 private:
  sqlite3_stmt* statement(const std::string& sql);
  TableStatements& statements_of(const FileSchema& schema);
  // Runs a statement that returns no rows; false (the error state set) on failure.
  bool run(sqlite3_stmt* stmt);
  // Steps a statement that gives at most one record, read into the buffer.
  ReadResult read_one(const FileSchema& schema, sqlite3_stmt* stmt, void* buffer, int64_t& row);
  bool commit_open_stream();
  const char* end_word() const { return dry_run() ? "ROLLBACK" : "COMMIT"; }

  sqlite3* db_;
  // Finalized only in the destructor; walks point into these statements.
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
  // Keyed by the schema's address, so each FileSchema must outlive the store.
  std::unordered_map<const FileSchema*, TableStatements> tables_;
  // Storage names whose CREATE ran in this session; cleared when writes are taken back, so a table
  // made in a rolled-back transaction is made again.
  std::unordered_set<std::string> ready_;
  // Nesting count of begin_stream calls; only the outermost pair may begin or end SQLite's
  // transaction.
  int stream_depth_ = 0;
  bool stream_began_ = false;  // the open SQLite transaction belongs to the streams
  bool transaction_ = false;
};

ReadResult SqliteWalk::next(void* buffer, int64_t& row) {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    read_row(schema_, stmt_, buffer);
    row = sqlite3_column_int64(stmt_, 0);
    return ReadResult::kFound;
  }
  sqlite3_reset(stmt_);  // releases the read snapshot
  if (rc == SQLITE_DONE) return ReadResult::kNone;
  store_.set_sqlite_error(rc);
  return ReadResult::kFailed;
}

SqliteStore::~SqliteStore() {
  // An open transaction or stream is rolled back, never committed, at destruction; walks are
  // dropped before the statements they use are finalized.
  if (transaction_ || stream_began_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  tables_.clear();
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

sqlite3_stmt* SqliteStore::statement(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) {
    // A cached statement comes back reset with all bindings NULL, whatever its last use left.
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    set_sqlite_error(rc);
    return nullptr;
  }
  statements_.emplace(sql, stmt);
  return stmt;
}

bool SqliteStore::exec(const std::string& sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    // Busy or locked becomes kFileLocked, anything else a file system error with SQLite's message;
    // success clears the error state.
    set_error(rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? kFileLocked : kFileSystemError, text);
    return false;
  }
  clear_error();
  return true;
}

void SqliteStore::set_sqlite_error(int rc) {
  int code = kFileSystemError;
  // Extended codes keep the primary code in the low byte: SQLITE_CONSTRAINT_UNIQUE (2067) & 0xFF
  // is SQLITE_CONSTRAINT (19), reported as kDuplicateKey with the standard text.
  int primary = rc & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    code = kFileLocked;
  else if (primary == SQLITE_CONSTRAINT)
    code = kDuplicateKey;
  else if (primary == SQLITE_READONLY || primary == SQLITE_PERM)
    code = kAccessDenied;
  set_error(code, code == kDuplicateKey ? standard_error_text(code) : sqlite3_errmsg(db_));
}

bool SqliteStore::run(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  // Reset at once so the statement holds no snapshot; a write that returns a row still counts as
  // success.
  sqlite3_reset(stmt);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  set_sqlite_error(rc);
  return false;
}

TableStatements& SqliteStore::statements_of(const FileSchema& schema) {
  auto [it, made] = tables_.try_emplace(&schema);
  TableStatements& t = it->second;
  // The SQL strings are built on a schema's first use; statement() prepares them later.
  if (!made) return t;
  for (size_t k = 0; k < schema.keys.size(); ++k) t.get.push_back(get_by_key_sql(schema, int(k), kSqliteSql));
  t.add = insert_sql(schema, kSqliteSql);
  // The rowid is the parameter after the fields: with 3 fields, SET uses ?1..?3 and WHERE rowid =
  // ?4.
  t.put = "UPDATE " + quoted(schema.storage) + " SET " + set_list(schema, kSqliteSql) + " WHERE rowid = ?" +
          std::to_string(schema.fields.size() + 1);
  t.del = delete_sql(schema, kSqliteSql);
  t.count = count_sql(schema);
  t.get_row = get_row_sql(schema, kSqliteSql);
  return t;
}

bool SqliteStore::create_storage(const FileSchema& schema) {
  // A failed CREATE is not recorded, so the next call tries again.
  if (ready_.count(schema.storage)) return true;
  // SQLite's indexes end with the row number themselves.
  constexpr SqlColumns kColumns{nullptr, "TEXT NOT NULL DEFAULT ''", "REAL NOT NULL DEFAULT 0",
                                "INTEGER NOT NULL DEFAULT 0", false};
  if (!exec(create_table_sql(schema, kColumns))) return false;
  ready_.insert(schema.storage);
  return true;
}

bool SqliteStore::erase_all(const FileSchema& schema) {
  // The table is made first, so erasing a file never created succeeds with nothing deleted.
  return create_storage(schema) && exec("DELETE FROM " + quoted(schema.storage));
}

int64_t SqliteStore::count(const FileSchema& schema) {
  sqlite3_stmt* stmt = statement(statements_of(schema).count);
  // 0 both for an empty table and when the statement cannot be prepared or stepped.
  if (!stmt) return 0;
  int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
  sqlite3_reset(stmt);
  return n;
}

ReadResult SqliteStore::get(const FileSchema& schema, int key, const std::vector<FieldValue>& values, void* buffer,
                            int64_t& row) {
  sqlite3_stmt* stmt = statement(statements_of(schema).get[key]);
  if (!stmt) return ReadResult::kFailed;
  // Values bind as ?1.. in the key's part order; a part left without a value stays NULL, which
  // equals nothing, so no record is found.
  for (size_t i = 0; i < values.size(); ++i) bind_value(stmt, int(i) + 1, values[i]);
  return read_one(schema, stmt, buffer, row);
}

ReadResult SqliteStore::read_one(const FileSchema& schema, sqlite3_stmt* stmt, void* buffer, int64_t& row) {
  int rc = sqlite3_step(stmt);
  // kNone on SQLITE_DONE leaves the buffer and row untouched; the reset in every case releases the
  // read snapshot.
  ReadResult result = ReadResult::kNone;
  if (rc == SQLITE_ROW) {
    read_row(schema, stmt, buffer);
    row = sqlite3_column_int64(stmt, 0);
    result = ReadResult::kFound;
  } else if (rc != SQLITE_DONE) {
    set_sqlite_error(rc);
    result = ReadResult::kFailed;
  }
  sqlite3_reset(stmt);
  return result;
}

ReadResult SqliteStore::get_row(const FileSchema& schema, int64_t row, void* buffer) {
  sqlite3_stmt* stmt = statement(statements_of(schema).get_row);
  if (!stmt) return ReadResult::kFailed;
  sqlite3_bind_int64(stmt, 1, row);
  int64_t same_row = 0;
  return read_one(schema, stmt, buffer, same_row);
}

bool SqliteStore::insert(const FileSchema& schema, const void* buffer, int64_t& row) {
  sqlite3_stmt* stmt = statement(statements_of(schema).add);
  if (!stmt) return false;
  bind_fields(schema, stmt, buffer);
  if (!run(stmt)) return false;
  // A failed insert, such as a duplicate unique key, leaves row as it was.
  row = sqlite3_last_insert_rowid(db_);
  return true;
}

ReadResult SqliteStore::update(const FileSchema& schema, int64_t row, const void* buffer) {
  sqlite3_stmt* stmt = statement(statements_of(schema).put);
  if (!stmt) return ReadResult::kFailed;
  bind_fields(schema, stmt, buffer);
  sqlite3_bind_int64(stmt, int(schema.fields.size()) + 1, row);
  if (!run(stmt)) return ReadResult::kFailed;
  // Zero changed rows means no record had that row number: kNone, not a failure.
  return sqlite3_changes(db_) == 0 ? ReadResult::kNone : ReadResult::kFound;
}

bool SqliteStore::erase(const FileSchema& schema, int64_t row) {
  sqlite3_stmt* stmt = statement(statements_of(schema).del);
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, row);
  return run(stmt);
}

RecordWalk* SqliteStore::walk(const FileSchema& schema, const WalkSpec& spec, const std::vector<FieldValue>& values,
                              int64_t row) {
  // Packs key, start and direction into one map key: key 2, start value 3, backward gives ((2 + 1)
  // * 8 + 3) * 2 + 1 = 55; key -1 packs as 0. Start values must stay below 8 for codes to stay
  // distinct.
  int code = ((spec.key + 1) * 8 + static_cast<int>(spec.start)) * 2 + (spec.backward ? 1 : 0);
  std::unique_ptr<SqliteWalk>& walk = statements_of(schema).walks[code];
  // The walk object is shared: asking again for the same key, start and direction rebinds and
  // restarts the walk returned before.
  if (!walk) {
    sqlite3_stmt* stmt = statement(walk_sql(schema, spec.key, spec.backward, spec.start, kSqliteSql));
    if (!stmt) return nullptr;
    walk = std::make_unique<SqliteWalk>(*this, schema, stmt);
  }
  sqlite3_stmt* stmt = walk->statement();
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  int n = 0;
  if (spec.key >= 0 && spec.start != WalkStart::kFirst)
    for (const FieldValue& v : values) bind_value(stmt, ++n, v);
  // The row number follows the key values, so it is ?1 in a row-order walk.
  if (spec.start == WalkStart::kAfter || spec.start == WalkStart::kAt) sqlite3_bind_int64(stmt, n + 1, row);
  return walk.get();
}

bool SqliteStore::begin_stream() {
  // Only the outermost stream, with no host or SQLite transaction already open, issues BEGIN;
  // inner calls just count.
  if (stream_depth_++ > 0 || transaction_ || !sqlite3_get_autocommit(db_)) return true;
  if (!exec("BEGIN")) {
    --stream_depth_;
    return false;
  }
  stream_began_ = true;
  return true;
}

bool SqliteStore::end_stream() {
  if (stream_depth_ == 0) return true;
  // Only the outermost end, and only if its stream began the SQLite transaction, ends it.
  if (--stream_depth_ > 0 || !stream_began_) return true;
  stream_began_ = false;
  if (dry_run()) writes_taken_back();
  return exec(end_word());
}

bool SqliteStore::commit_open_stream() {
  // Keeps stream_depth_, so commit and rollback can open the transaction again for the streams
  // still running.
  if (!stream_began_) return true;
  stream_began_ = false;
  if (dry_run()) writes_taken_back();
  return exec(end_word());
}

bool SqliteStore::begin_transaction(int timeout_seconds) {
  if (transaction_) {
    set_error(56, "LOGOUT Already Active");
    return false;
  }
  // Work grouped by an open stream becomes durable before the transaction starts, so
  // that a rollback takes back exactly the transaction's own writes.
  if (!commit_open_stream()) return false;
  // A host transaction's commit is pushed to the disk before it returns: what follows
  // it (an export file given its final name) must never outlive it after a power loss.
  // Streams keep the lighter NORMAL level; SQLite takes the level only between
  // transactions.
  if (!exec("PRAGMA synchronous=FULL")) return false;
  // The caller's wait applies only to taking the write lock (5 seconds becomes 5000 ms), then
  // kBusyTimeoutMs comes back; BEGIN IMMEDIATE takes that lock at once, so a conflict shows here
  // rather than at the first write.
  sqlite3_busy_timeout(db_, timeout_seconds * 1000);
  bool ok = exec("BEGIN IMMEDIATE");
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (!ok) {
    set_error(kFileLocked, "File Is Locked (" + ERROR() + ")");
    exec_quietly("PRAGMA synchronous=NORMAL");
    return false;
  }
  transaction_ = true;
  return true;
}

// Runs a statement whose failure changes nothing the caller must know, keeping the
// error state of what went before.
void SqliteStore::exec_quietly(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

bool SqliteStore::commit() {
  if (!transaction_) {
    set_error(kNoTransaction);
    return false;
  }
  // If ending fails, the transaction stays open and synchronous stays FULL.
  if (dry_run()) writes_taken_back();
  if (!exec(end_word())) return false;
  transaction_ = false;
  exec_quietly("PRAGMA synchronous=NORMAL");
  // A stream still open around the transaction goes on grouping its writes.
  if (stream_depth_ > 0 && exec("BEGIN")) stream_began_ = true;
  return true;
}

bool SqliteStore::rollback() {
  if (!transaction_) {
    set_error(kNoTransaction);
    return false;
  }
  bool ok = exec("ROLLBACK");
  transaction_ = false;
  exec_quietly("PRAGMA synchronous=NORMAL");
  writes_taken_back();
  // transaction_ is cleared and cached state taken back even when ROLLBACK fails; stream grouping
  // resumes only after a successful one.
  if (ok && stream_depth_ > 0 && exec("BEGIN")) stream_began_ = true;
  return ok;
}

}  // namespace

std::unique_ptr<RecordStore> open_sqlite_store() {
  sqlite3* handle = nullptr;
  // zabowin.db is a path relative to the working directory; with NOMUTEX the connection must be
  // used from one thread at a time.
  int rc =
      sqlite3_open_v2("zabowin.db", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    set_error(
        rc == SQLITE_CANTOPEN ? kAccessDenied : kFileSystemError,
        std::string("Cannot open the database zabowin.db: ") + (handle ? sqlite3_errmsg(handle) : "out of memory"));
    // sqlite3_close frees a handle that failed to open and accepts a null one.
    sqlite3_close(handle);
    return nullptr;
  }
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  auto store = std::make_unique<SqliteStore>(handle);
  // WAL with synchronous NORMAL is the level for streams and plain writes; a host transaction
  // raises it to FULL while it runs.
  if (!store->exec("PRAGMA journal_mode=WAL") || !store->exec("PRAGMA synchronous=NORMAL")) {
    // Taken before set_error replaces the message.
    std::string why = ERROR();
    store.reset();
    set_error(kFileSystemError, "Cannot open the database zabowin.db: " + why);
    return nullptr;
  }
  return store;
}

}  // namespace host
