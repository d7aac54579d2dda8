/*
 * Holds the process's one lazily opened SQLite connection and two kinds of grouping over it:
 * streams, a nesting count whose outermost level issues a plain BEGIN, and the host transaction,
 * opened with BEGIN IMMEDIATE. stream_began_ says whether the open SQLite transaction belongs to
 * the streams, so that beginning a transaction first commits stream work and ending one reopens a
 * stream transaction. In a dry run every closing statement is ROLLBACK, and touch_all advances
 * every table's generation.
 */
#include "host/store/database.h"

#include <memory>

#include "host/base/error_state.h"
#include "host/store/record_file.h"

namespace host {
namespace {

bool dry_run = false;

// COMMIT, or in a dry run ROLLBACK.
const char* kEnd() { return dry_run ? "ROLLBACK" : "COMMIT"; }

std::unique_ptr<Database>& instance() {
  static std::unique_ptr<Database> db;
  return db;
}

}  // namespace

Database* Database::get() {
  auto& db = instance();
  if (db) return db.get();
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2("zabowin.db", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    set_error(rc == SQLITE_CANTOPEN ? kAccessDenied : kFileSystemError,
              std::string("Cannot open the database zabowin.db: ") + (handle ? sqlite3_errmsg(handle) : "out of memory"));
    // A handle can come back even when opening fails; closing it releases it, and closing a null
    // handle does nothing.
    sqlite3_close(handle);
    return nullptr;
  }
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  db.reset(new Database(handle));
  if (!db->exec("PRAGMA journal_mode=WAL") || !db->exec("PRAGMA synchronous=NORMAL")) {
    std::string why = ERROR();
    db.reset();
    set_error(kFileSystemError, "Cannot open the database zabowin.db: " + why);
    return nullptr;
  }
  return db.get();
}

void Database::set_dry_run(bool on) { dry_run = on; }

void Database::close() {
  RecordFile::forget_all_statements();
  instance().reset();
}

bool Database::is_open() { return instance() != nullptr; }

Database::~Database() {
  // A stream or transaction still open at destruction is rolled back, never committed.
  if (transaction_ || stream_began_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

sqlite3_stmt* Database::statement(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) {
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  sqlite3_stmt* stmt = nullptr;
  // Nothing is cached on failure, so the next call with the same text prepares it again.
  int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    set_sqlite_error(rc);
    return nullptr;
  }
  statements_.emplace(sql, stmt);
  return stmt;
}

bool Database::exec(const std::string& sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    set_error(rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? kFileLocked : kFileSystemError, text);
    return false;
  }
  clear_error();
  return true;
}

void Database::touch_all() {
  // Only tables already looked up have an entry here.
  for (auto& [table, gen] : generations_) ++gen;
}

void Database::set_sqlite_error(int rc) {
  int code = kFileSystemError;
  // Extended codes carry the primary code in the low byte, so SQLITE_BUSY_SNAPSHOT maps to
  // kFileLocked.
  int primary = rc & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) code = kFileLocked;
  else if (primary == SQLITE_CONSTRAINT) code = kDuplicateKey;
  else if (primary == SQLITE_READONLY || primary == SQLITE_PERM) code = kAccessDenied;
  // A constraint violation gets the standard duplicate-key text instead of SQLite's message.
  set_error(code, code == kDuplicateKey ? standard_error_text(code) : sqlite3_errmsg(db_));
}

bool Database::begin_stream() {
  // Every call counts, but only the outermost one issues BEGIN, and only in autocommit; inside a
  // host transaction or a BEGIN issued elsewhere the stream merely nests.
  if (stream_depth_++ > 0 || transaction_ || !sqlite3_get_autocommit(db_)) return true;
  if (!exec("BEGIN")) {
    --stream_depth_;
    return false;
  }
  stream_began_ = true;
  return true;
}

bool Database::end_stream() {
  // An end with no stream open is ignored.
  if (stream_depth_ == 0) return true;
  // Only the call that brings the depth to zero finishes, and only when the streams opened the
  // SQLite transaction.
  if (--stream_depth_ > 0 || !stream_began_) return true;
  stream_began_ = false;
  if (dry_run) touch_all();
  return exec(kEnd());
}

bool Database::commit_open_stream() {
  if (!stream_began_) return true;
  stream_began_ = false;
  if (dry_run) touch_all();
  return exec(kEnd());
}

bool Database::begin_transaction(int timeout_seconds) {
  if (transaction_) {
    set_error(56, "LOGOUT Already Active");
    return false;
  }
  // Work grouped by an open stream becomes durable before the transaction starts, so
  // that a rollback takes back exactly the transaction's own writes.
  if (!commit_open_stream()) return false;
  // The given wait applies to BEGIN IMMEDIATE alone: 5 seconds waits 5000 ms for another writer,
  // then the default comes back.
  sqlite3_busy_timeout(db_, timeout_seconds * 1000);
  bool ok = exec("BEGIN IMMEDIATE");
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (!ok) {
    set_error(kFileLocked, "File Is Locked (" + ERROR() + ")");
    return false;
  }
  transaction_ = true;
  return true;
}

bool Database::commit() {
  if (!transaction_) {
    set_error(kNoTransaction);
    return false;
  }
  if (dry_run) touch_all();
  // When this fails, transaction_ stays true, so a rollback is still possible.
  if (!exec(kEnd())) return false;
  transaction_ = false;
  // A stream still open around the transaction goes on grouping its writes.
  if (stream_depth_ > 0 && exec("BEGIN")) stream_began_ = true;
  return true;
}

bool Database::rollback() {
  if (!transaction_) {
    set_error(kNoTransaction);
    return false;
  }
  bool ok = exec("ROLLBACK");
  transaction_ = false;
  // transaction_ is cleared even if ROLLBACK failed, and every generation advances because the
  // undone writes may have touched any table.
  touch_all();
  if (ok && stream_depth_ > 0 && exec("BEGIN")) stream_began_ = true;
  return ok;
}

}  // namespace host
