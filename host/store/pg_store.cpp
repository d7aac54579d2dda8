// The PostgreSQL engine of the record store: its operations, streams and transactions.
// What it keeps of the server and the rule its reads follow: pg_engine.h.
#include "host/store/pg_store.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/base/error_state.h"
#include "host/store/pg_engine.h"

namespace host {

PgStore::WriteScope::WriteScope(PgStore& store, const FileSchema& schema) : store_(store) {
  store.reads_.forget(schema);
  if (store.grouping()) {
    ok_ = store.write_locked_ || store.lock_for_writing(kBusyTimeoutMs / 1000);
  } else {
    own_ = ok_ = store.begin_transaction(kBusyTimeoutMs / 1000);
    store.single_write_ = own_;
  }
}

PgStore::WriteScope::~WriteScope() {
  if (!own_) return;
  store_.single_write_ = false;
  store_.rollback();
}

bool PgStore::WriteScope::finish(bool worked) {
  if (!own_) return worked;
  own_ = false;
  store_.single_write_ = false;
  if (!worked) {
    int code = ERRORCODE();
    std::string text = ERROR();
    store_.rollback();
    set_error(code, text);
    return false;
  }
  return store_.commit();
}

PgStore::~PgStore() { tables_.clear(); }

PgStore::Table& PgStore::table_of(const FileSchema& schema) {
  return tables_.try_emplace(&schema, schema).first->second;
}

bool PgStore::lock_for_writing(int timeout_seconds) {
  reads_.forget_all();
  locked_.clear();
  // lock_timeout bounds the wait for the lock; the key is the head office's schema, so
  // that offices sharing one server do not wait for each other.
  std::string sql = "SET LOCAL lock_timeout = '" + std::to_string(timeout_seconds * 1000) +
                    "ms'; SELECT pg_advisory_xact_lock(" + std::to_string(kWriteLockClass) +
                    ", hashtext(current_schema()))";
  if (!connection_->exec(sql)) return false;
  write_locked_ = true;
  return true;
}

bool PgStore::create_storage(const FileSchema& schema) {
  if (ready_.count(schema.storage)) return true;
  // Exists already: nothing to write, and no write lock to wait for.
  Params params;
  params.add(std::string(schema.storage));
  Result exists =
      connection_->run("SELECT 1 FROM pg_tables WHERE schemaname = current_schema() AND tablename = $1", params);
  if (!exists) return false;
  if (PQntuples(exists.get()) == 0) {
    WriteScope scope(*this, schema);
    if (!scope.ok() || !scope.finish(connection_->exec(pg_create_table_sql(schema)))) return false;
  }
  ready_.insert(schema.storage);
  return true;
}

bool PgStore::erase_all(const FileSchema& schema) {
  if (!create_storage(schema)) return false;
  WriteScope scope(*this, schema);
  if (LockedTable* table = locked_if_any(schema)) table->clear();
  return scope.ok() && scope.finish(connection_->exec("DELETE FROM " + quoted(schema.storage)));
}

int64_t PgStore::count(const FileSchema& schema) {
  if (!send_waiting(schema)) return 0;
  Result res = connection_->run(statements_of(schema).count, Params());
  if (!res || PQntuples(res.get()) == 0) return 0;
  return std::strtoll(PQgetvalue(res.get(), 0, 0), nullptr, 10);
}

SharedResult PgStore::run_read(const FileSchema& schema, const std::string& sql, const Params& params) {
  if (!stable()) return share_result(connection_->run(sql, params).release());
  std::string statement = params.statement(sql);
  if (SharedResult kept = reads_.find(schema, statement)) return kept;
  SharedResult res = share_result(connection_->run(sql, params).release());
  if (res) reads_.keep(schema, statement, res);
  return res;
}

ReadResult PgStore::read_one(const FileSchema& schema, const SharedResult& res, void* buffer, int64_t& row) {
  if (!res) return ReadResult::kFailed;
  if (PQntuples(res.get()) == 0) return ReadResult::kNone;
  read_row(schema, res.get(), 0, buffer);
  row = row_number(res.get(), 0);
  return ReadResult::kFound;
}

ReadResult PgStore::get(const FileSchema& schema, int key, const std::vector<FieldValue>& values, void* buffer,
                        int64_t& row) {
  Params params;
  for (const FieldValue& v : values) params.add(v);
  if (auto held = get_held(schema, key, values, params, buffer, row)) return *held;
  if (!send_waiting(schema)) return ReadResult::kFailed;
  if (auto kept = get_in_range(schema, key, values, buffer, row)) return *kept;
  return read_one(schema, run_read(schema, statements_of(schema).get[key], params), buffer, row);
}

ReadResult PgStore::get_row(const FileSchema& schema, int64_t row, void* buffer) {
  if (LockedTable* table = locked_if_any(schema); table && table->viewed) {
    if (const RowValues* values = table->find_row(row)) {
      read_values(schema, *values, buffer);
      return ReadResult::kFound;
    }
  }
  if (!send_waiting(schema)) return ReadResult::kFailed;
  Params params;
  params.add(row);
  int64_t same_row = 0;
  return read_one(schema, share_result(connection_->run(statements_of(schema).get_row, params).release()), buffer,
                  same_row);
}

bool PgStore::insert(const FileSchema& schema, const void* buffer, int64_t& row) {
  WriteScope scope(*this, schema);
  if (!scope.ok()) return false;
  Params params;
  params.add_fields(schema, buffer);
  LockedTable* table = nullptr;
  if (writes_wait()) {
    table = locked(schema);
    if (!table) return scope.finish(false);
    if (table->writes_wait && table->above_bounds(params.values()))
      return scope.finish(add_waiting(schema, *table, params, row));
    // Sent now: the rows waiting go first, and the server numbers the row after them.
    if (!send_waiting(schema)) return scope.finish(false);
    table->waiting.reserved.clear();
  }
  Result res = connection_->run(statements_of(schema).add, params);
  if (res && PQntuples(res.get()) == 0) {
    set_error(kDuplicateKey);
    return scope.finish(false);
  }
  if (!res) return scope.finish(false);
  row = row_number(res.get(), 0);
  if (table) table->note_insert(row, params.values());
  return scope.finish(true);
}

ReadResult PgStore::update(const FileSchema& schema, int64_t row, const void* buffer) {
  WriteScope scope(*this, schema);
  if (!scope.ok()) return ReadResult::kFailed;
  Params params;
  params.add_fields(schema, buffer);
  LockedTable* table = locked_if_any(schema);
  if (std::optional<bool> waited = table ? rewrite_waiting(schema, *table, row, params) : std::nullopt)
    return scope.finish(*waited) ? ReadResult::kFound : ReadResult::kFailed;
  ReadResult result = rewrite_now(schema, table, row, std::move(params));
  if (!scope.finish(result != ReadResult::kFailed)) return ReadResult::kFailed;
  return result;
}

bool PgStore::erase(const FileSchema& schema, int64_t row) {
  WriteScope scope(*this, schema);
  if (!scope.ok() || !send_waiting(schema)) return scope.finish(false);
  if (LockedTable* table = locked_if_any(schema)) table->note_erase(row);
  Params params;
  params.add(row);
  return scope.finish(connection_->run(statements_of(schema).del, params) != nullptr);
}

RecordWalk* PgStore::walk(const FileSchema& schema, const WalkSpec& spec, const std::vector<FieldValue>& values,
                          int64_t row) {
  int code = ((spec.key + 1) * 8 + static_cast<int>(spec.start)) * 2 + (spec.backward ? 1 : 0);
  if (RecordWalk* held = held_walk(schema, spec, values, code)) return held;
  std::unique_ptr<PgWalk>& walk = table_of(schema).walks[code];
  if (!walk) {
    WalkStart first = spec.key < 0 && spec.start == WalkStart::kFrom ? WalkStart::kFirst : spec.start;
    walk = std::make_unique<PgWalk>(*this, schema, spec, pg_walk_sql(schema, spec, first),
                                    pg_walk_sql(schema, spec, WalkStart::kAfter));
  }
  walk->begin(values, row);
  return walk.get();
}

bool PgStore::begin_stream() {
  if (stream_depth_++ > 0 || transaction_) return true;
  reads_.forget_all();
  if (!connection_->exec("BEGIN ISOLATION LEVEL REPEATABLE READ")) {
    --stream_depth_;
    return false;
  }
  stream_began_ = true;
  return true;
}

bool PgStore::end_engine_transaction(const char* word) {
  reads_.forget_all();
  if (dry_run()) forget_taken_back();
  release_locked();
  return connection_->exec(word);
}

void PgStore::forget_taken_back() {
  touch_all();
  ready_.clear();  // tables made inside the transaction are gone with it
}

bool PgStore::end_stream() {
  if (stream_depth_ == 0) return true;
  if (--stream_depth_ > 0 || !stream_began_) return true;
  stream_began_ = false;
  return end_engine_transaction(end_word());
}

bool PgStore::commit_open_stream() {
  if (!stream_began_) return true;
  stream_began_ = false;
  return end_engine_transaction(end_word());
}

bool PgStore::begin_transaction(int timeout_seconds) {
  if (transaction_) {
    set_error(56, "LOGOUT Already Active");
    return false;
  }
  // Work grouped by an open stream becomes durable before the transaction starts, so
  // that a rollback takes back exactly the transaction's own writes.
  commit_outcome_unknown_ = false;
  if (!commit_open_stream()) return false;
  // READ COMMITTED: once the lock is held, every read sees what the writers before
  // committed, and nobody else writes until the end. Its commit returns only once it is
  // on the server's disk, whatever the server's default: what follows it (an export
  // file given its final name) must never outlive it.
  if (!connection_->exec("BEGIN; SET LOCAL synchronous_commit TO on")) return false;
  if (!lock_for_writing(timeout_seconds)) {
    std::string why = ERROR();
    connection_->exec("ROLLBACK");
    release_locked();
    set_error(kFileLocked, "File Is Locked (" + why + ")");
    return false;
  }
  transaction_ = true;
  return true;
}

bool PgStore::commit() {
  if (!transaction_) {
    set_error(kNoTransaction);
    return false;
  }
  // The rows still waiting go to the server first: a refusal fails the commit.
  commit_outcome_unknown_ = false;
  bool sent = send_all_waiting() && connection_->settle();
  bool ok = sent && end_engine_transaction(end_word());
  if (!ok) {
    // A failed COMMIT leaves no transaction open: its writes are gone, unless the
    // connection was lost while the server committed them.
    std::string why = ERROR();
    int code = ERRORCODE();
    commit_outcome_unknown_ = sent && connection_->bad();
    connection_->settle();
    if (!connection_->idle()) connection_->exec("ROLLBACK");
    reads_.forget_all();
    release_locked();
    transaction_ = false;
    forget_taken_back();
    set_error(code, why);
    return false;
  }
  transaction_ = false;
  // A stream still open around the transaction goes on grouping its writes.
  if (stream_depth_ > 0 && connection_->exec("BEGIN ISOLATION LEVEL REPEATABLE READ")) stream_began_ = true;
  return true;
}

bool PgStore::rollback() {
  if (!transaction_) {
    set_error(kNoTransaction);
    return false;
  }
  reads_.forget_all();  // what was read of the writes taken back
  release_locked();
  connection_->settle();  // a refusal of rows taken back anyway
  bool ok = connection_->exec("ROLLBACK");
  transaction_ = false;
  forget_taken_back();
  if (ok && stream_depth_ > 0 && connection_->exec("BEGIN ISOLATION LEVEL REPEATABLE READ")) stream_began_ = true;
  return ok;
}

std::string per_folder_schema(const std::string& folder) {
  const char* per_folder = std::getenv("ZABOWIN_DB_PER_FOLDER");
  if (!per_folder || !*per_folder) return "";
  char path[PATH_MAX];
  if (!::realpath(folder.c_str(), path)) return "";
  uint64_t hash = 1469598103934665603ull;  // FNV-1a of the folder's path
  for (const char* p = path; *p; ++p) hash = (hash ^ uint8_t(*p)) * 1099511628211ull;
  char name[40];
  std::snprintf(name, sizeof name, "office_%016llx", static_cast<unsigned long long>(hash));
  return name;
}

std::unique_ptr<RecordStore> open_pg_store(const std::string& url, const std::vector<const FileSchema*>* office) {
  std::unique_ptr<PgConnection> connection = connect_to_server(url);
  if (!connection) return nullptr;
  if (office && !check_pg_office(connection->get(), url, *office)) return nullptr;
  return std::make_unique<PgStore>(std::move(connection));
}

}  // namespace host
