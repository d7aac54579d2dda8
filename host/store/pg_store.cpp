// The PostgreSQL engine of the record store.
//
// The rule every read follows. Writes of the connection may wait to be sent (under the
// write lock: adds in batches, rewrites of held rows), and reads may be answered from
// what the connection keeps (batches of walks, rows held for lookups, rows added past
// the server's last ones). A read answered from what is kept sees every write at once,
// because each write is noted in what is kept (LockedTable::note_*) and drops the walk
// batches of its table. A read that goes to the server first sends every waiting write
// of its table that the statement could see: before a statement on a table, its
// waiting adds and rewrites go out (send_unsent), and a walk past held rows sends the
// adds past its start and every waiting rewrite. The end of a snapshot or of the lock
// drops everything kept. tests/host/engines_differential_test.cpp holds the engine to
// SQLite's answers on random sequences of every operation.
#include "host/store/pg_store.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/store/database_location.h"
#include "host/store/pg_locked_table.h"
#include "host/store/pg_office.h"
#include "host/store/pg_read_cache.h"
#include "host/store/record_layout.h"
#include "host/store/sql_text.h"

namespace host {
namespace {

constexpr SqlStyle kPgSql{"$", false};

// The first batch of a walk is small (a walk is often begun for a record or two), each
// next one twice as large, up to this many records a round trip.
constexpr int kFirstBatch = 16;
constexpr int kLargestBatch = 1000;
// Under the write lock a table of at most this many rows is read whole at its first
// lookup; a larger one a range at a time, each of at most kLargestRange rows.
constexpr int kWholeTable = 2000;
constexpr int kLargestRange = 1000;
// Rows added under the write lock are sent in batches of at most this many, by COPY
// (two round trips, but the server reads rows that way far faster than as a statement's
// parameters, even a few).
constexpr size_t kLargestSend = 1000;
// Row numbers taken from a table's sequence at most at once. Taking them costs a
// statement, which waits for the rows sent before it: a long run takes many at a time
// (those not used leave a gap in the numbers, which only order the rows).
constexpr size_t kLargestReservation = 8 * kLargestSend;

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Parameters as texts: the server converts them to the columns' types.
class Params {
 public:
  Params() = default;
  explicit Params(RowValues values) : values_(std::move(values)) {}
  void add(std::string value) { values_.push_back(std::move(value)); }
  void add(int64_t value) { values_.push_back(std::to_string(value)); }
  void add(const FieldValue& v) { v.is_text ? add(to_utf8(v.text)) : add(v.number); }
  void add_fields(const FileSchema& schema, const void* buffer);
  int size() const { return int(values_.size()); }
  const RowValues& values() const { return values_; }
  // The statement and its parameters as one text: what a kept result is found by.
  std::string statement(const std::string& sql) const {
    std::string s = sql;
    for (const std::string& v : values_) s += '\0' + std::to_string(v.size()) + ':' + v;
    return s;
  }
  std::vector<const char*> pointers() const {
    std::vector<const char*> p;
    for (const std::string& v : values_) p.push_back(v.c_str());
    return p;
  }

 private:
  std::vector<std::string> values_;
};

std::string real_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

void Params::add_fields(const FileSchema& schema, const void* buffer) {
  const char* base = static_cast<const char*>(buffer);
  std::string scratch;
  for (const FieldDef& f : schema.fields) {
    const char* p = base + f.offset;
    switch (f.type) {
      case FieldType::kText:
        add(std::string(utf8_text(p, f.size, scratch)));
        break;
      case FieldType::kReal:
        add(real_text(*reinterpret_cast<const double*>(p)));
        break;
      case FieldType::kSReal:
        add(real_text(*reinterpret_cast<const float*>(p)));
        break;
      default:
        add(load_integer(p, f.type));
        break;
    }
  }
}

// A field's value, as the server gives its text, into the buffer.
void store_field(const FieldDef& f, char* base, const char* value, size_t n) {
  char* p = base + f.offset;
  switch (f.type) {
    case FieldType::kText:
      store_utf8_text(p, f.size, value, n);
      break;
    case FieldType::kReal:
      *reinterpret_cast<double*>(p) = std::strtod(value, nullptr);
      break;
    case FieldType::kSReal:
      *reinterpret_cast<float*>(p) = static_cast<float>(std::strtod(value, nullptr));
      break;
    default:
      store_integer(p, f.type, std::strtoll(value, nullptr, 10));
      break;
  }
}

// Row `r` of a result (column 0 the row number, then the fields) into the buffer.
void read_row(const FileSchema& schema, const PGresult* res, int r, void* buffer) {
  char* base = static_cast<char*>(buffer);
  for (size_t i = 0; i < schema.fields.size(); ++i)
    store_field(schema.fields[i], base, PQgetvalue(res, r, int(i) + 1), size_t(PQgetlength(res, r, int(i) + 1)));
}

// A row kept by the connection into the buffer.
void read_values(const FileSchema& schema, const RowValues& values, void* buffer) {
  char* base = static_cast<char*>(buffer);
  for (size_t i = 0; i < schema.fields.size(); ++i)
    store_field(schema.fields[i], base, values[i].c_str(), values[i].size());
}

// Row `r` of a result as the texts of its fields.
RowValues row_values(const FileSchema& schema, const PGresult* res, int r) {
  RowValues values;
  for (size_t i = 0; i < schema.fields.size(); ++i)
    values.emplace_back(PQgetvalue(res, r, int(i) + 1), size_t(PQgetlength(res, r, int(i) + 1)));
  return values;
}

int64_t row_number(const PGresult* res, int r) { return std::strtoll(PQgetvalue(res, r, 0), nullptr, 10); }

bool has_unique_key(const FileSchema& schema) {
  for (const KeyDef& k : schema.keys)
    if (k.unique) return true;
  return false;
}

class PgStore;

// A walk: its records come in batches, each query begun just after the last record of
// the batch before.
class PgWalk : public RecordWalk {
 public:
  PgWalk(PgStore& store, const FileSchema& schema, const WalkSpec& spec, std::string first_sql, std::string next_sql)
      : store_(store), schema_(schema), spec_(spec), first_sql_(std::move(first_sql)), next_sql_(std::move(next_sql)) {}
  void begin(const std::vector<FieldValue>& values, int64_t row);
  // Begins the walk after the rows held by a HeldWalk: from the first record whose key
  // begins past `first`. `send_first`: the table's rows not sent yet may come in it.
  void begin_beyond(const std::string& first, bool send_first);
  ReadResult next(void* buffer, int64_t& row) override;
  void stop() override {
    batch_.reset();
    ended_ = true;
  }

 private:
  // The first batch, or the one after the last record read; false when it failed.
  bool fetch();
  bool fetch_first();
  SharedResult read_first();
  // Goes on in a kept batch, or in the one about to be read.
  void take(const PgReadCache::Batch& batch);

  PgStore& store_;
  const FileSchema& schema_;
  WalkSpec spec_;
  std::string first_sql_, next_sql_;
  std::vector<FieldValue> values_;  // the key values the walk starts from
  Params start_;                    // the parameters of the first batch
  SharedResult batch_;              // nothing before the first batch
  int read_ = 0;                    // records of the batch given out
  int limit_ = 0;                   // records asked for in the batch
  // The run of walks the batch was read for (a kept batch's, when the walk is ranged),
  // and the rows of the run before the batch; reading a row tells the run how far it got.
  PgReadCache::Pace* pace_ = nullptr;
  int run_ = 0;
  int64_t offset_ = 0;
  bool begun_ = false;
  bool ended_ = false;      // the last batch was read, or the walk was stopped
  bool ranged_ = false;     // its batches are kept for the walks after it
  bool may_keep_ = true;    // false: a walk beyond held rows, whose start is no key
  bool send_first_ = true;  // the table's rows not sent yet go to the server first
};

// A forward walk inside a host transaction that begins among the rows the connection
// holds of the table (every row whose key's first part, a whole number, has the walk's
// first value): those rows come from memory, in the key's order, and the walk goes on
// to the server only past them, without sending the rows added meanwhile unless they
// come there.
class HeldWalk : public RecordWalk {
 public:
  HeldWalk(PgStore& store, const FileSchema& schema, int key, std::unique_ptr<PgWalk> beyond)
      : store_(store), schema_(schema), key_(key), beyond_(std::move(beyond)) {}
  // `rows`: the held rows of the walk, in order; `beyond`: the first part's value past
  // which the server is asked, nothing when it is known to hold nothing there.
  void begin(std::vector<std::pair<int64_t, RowValues>> rows, std::optional<std::string> beyond, bool send_first);
  // A walk among the rows added past the server's last ones: after `rows` (those of
  // first part `first`), the rows of the next first parts added, to the last.
  void begin_added(std::vector<std::pair<int64_t, RowValues>> rows, std::string first);
  ReadResult next(void* buffer, int64_t& row) override;
  void stop() override;

 private:
  // The rows of the next first part added; false at their end, or when they are no
  // longer known (the server is then asked past the rows given out).
  bool next_group();

  PgStore& store_;
  const FileSchema& schema_;
  int key_;
  std::unique_ptr<PgWalk> beyond_;
  std::vector<std::pair<int64_t, RowValues>> rows_;
  size_t read_ = 0;
  std::optional<std::string> beyond_from_;
  bool send_first_ = true;
  bool beyond_begun_ = false;
  std::optional<std::string> group_;  // the first part of the added rows given out
};

// The statements of one table, built once.
struct TableStatements {
  std::vector<std::string> get;  // by key
  std::string select_list, add, put, del, count, get_row;
  std::map<int, std::unique_ptr<PgWalk>> walks;  // by key, start and direction
  std::map<int, std::unique_ptr<HeldWalk>> held_walks;
};

class PgStore : public RecordStore {
 public:
  explicit PgStore(PGconn* conn) : conn_(conn) {}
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
  bool connection_lost() override;
  bool record_version() override { return record_pg_office_version(conn_, kBusyTimeoutMs / 1000); }
  PGconn* connection() { return conn_; }
  // True while what is read cannot change but by this connection's own writes: inside a
  // snapshot, or holding the write lock every writer takes.
  bool stable() const { return write_locked_ || stream_began_; }
  PgReadCache& reads() { return reads_; }
  // A read, given from what was kept when the same read was made before while stable.
  SharedResult run_read(const FileSchema& schema, const std::string& sql, const Params& params);

  // Runs SQL text without parameters; false (the error state set) on failure.
  bool exec(const std::string& sql);
  // Runs a statement prepared once per connection; nothing (the error state set) on
  // failure.
  Result run(const std::string& sql, const Params& params);
  // Takes the head office's write lock inside the open engine transaction.
  bool lock_for_writing(int timeout_seconds);
  // Sends the rows of the table added and not sent yet; false (the error state set)
  // when the server refuses them.
  bool send_unsent(const FileSchema& schema);
  // What the connection holds of a table under the write lock, if it was set up.
  LockedTable* locked_if_any(const FileSchema& schema);
  // A walk past the rows held from `first` on found nothing on the server.
  void note_nothing_after(const FileSchema& schema, int key, const std::string& first) {
    if (LockedTable* table = locked_if_any(schema)) table->set_nothing_after(key, first);
  }

 private:
  class WriteScope;
  enum class RangeRead { kHeld, kTooLarge, kFailed };

  // Inside a host transaction (which holds the write lock), adds wait to be sent in
  // batches and lookups are answered from what the connection holds of the table.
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
  // A subquery: the largest first part of `key` in the table.
  static std::string largest_first(const FileSchema& schema, int key);
  // A whole number of the first row of `res`, INT64_MIN when it is null.
  static int64_t whole_number_or_least(const PGresult* res, size_t column);
  // A lookup answered from what the connection holds; nothing when it cannot be.
  std::optional<ReadResult> get_held(const FileSchema& schema, int key, const Params& params, void* buffer,
                                     int64_t& row);
  // An add that waits to be sent: its row number taken from the table's sequence.
  bool add_unsent(const FileSchema& schema, LockedTable& table, const Params& params, int64_t& row);
  // A rewrite that waits to be sent (of a row waiting, or of a row held whose unique
  // values stay): whether it worked; nothing when it must go to the server now.
  std::optional<bool> rewrite_waiting(const FileSchema& schema, LockedTable& table, int64_t row, const Params& params);
  // A rewrite sent now, after the rows waiting; `table` when the write lock keeps one.
  ReadResult rewrite_now(const FileSchema& schema, LockedTable* table, int64_t row, Params params);
  bool reserve_rows(const FileSchema& schema, LockedTable& table);
  bool send_all_unsent();
  bool send_rows(const FileSchema& schema, const std::vector<std::pair<int64_t, RowValues>>& rows);
  bool send_rewrites(const FileSchema& schema, const std::map<int64_t, RowValues>& rows);
  // Forgets what the write lock let the connection keep.
  void release_locked() {
    locked_.clear();
    write_locked_ = false;
  }

  bool ok(const Result& res);
  void set_pg_error(const PGresult* res);
  // Takes the outcome of the last COPY sent, if still due; false (the error state set)
  // when the server refused its rows. Every use of the connection begins with it.
  bool settle();
  TableStatements& statements_of(const FileSchema& schema);
  std::string walk_sql(const FileSchema& schema, const WalkSpec& spec, WalkStart start);
  // A walk begun among the rows held under the write lock; nothing when it cannot be.
  RecordWalk* held_walk(const FileSchema& schema, const WalkSpec& spec, const std::vector<FieldValue>& values,
                        int code);
  ReadResult read_one(const FileSchema& schema, const SharedResult& res, void* buffer, int64_t& row);
  std::optional<ReadResult> get_in_range(const FileSchema& schema, int key, const std::vector<FieldValue>& values,
                                         void* buffer, int64_t& row);
  bool end_engine_transaction(const char* word);
  bool commit_open_stream();
  const char* end_word() const { return dry_run() ? "ROLLBACK" : "COMMIT"; }

  PGconn* conn_;
  bool copy_pending_ = false;                              // a COPY was sent, its outcome not taken yet
  std::unordered_map<std::string, std::string> prepared_;  // SQL → statement name
  std::unordered_map<const FileSchema*, TableStatements> tables_;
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
// the rest of the stream; alone it is a transaction of its own, with the lock.
class PgStore::WriteScope {
 public:
  explicit WriteScope(PgStore& store) : store_(store) {
    if (store.grouping()) {
      ok_ = store.write_locked_ || store.lock_for_writing(kBusyTimeoutMs / 1000);
    } else {
      own_ = ok_ = store.begin_transaction(kBusyTimeoutMs / 1000);
      store.single_write_ = own_;
    }
  }
  ~WriteScope() {
    if (!own_) return;
    store_.single_write_ = false;
    store_.rollback();
  }
  bool ok() const { return ok_; }
  // Ends a write of its own: committed when it worked, taken back otherwise.
  bool finish(bool worked) {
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

 private:
  PgStore& store_;
  bool own_ = false;
  bool ok_ = false;
};

void PgWalk::begin(const std::vector<FieldValue>& values, int64_t row) {
  values_ = spec_.start == WalkStart::kFrom ? values : std::vector<FieldValue>();
  start_ = Params();
  if (spec_.key >= 0 && spec_.start != WalkStart::kFirst)
    for (const FieldValue& v : values) start_.add(v);
  if ((spec_.start == WalkStart::kAfter || spec_.start == WalkStart::kAt) &&
      row_breaks_ties(schema_, spec_.key, kPgSql))
    start_.add(row);
  batch_.reset();
  pace_ = nullptr;
  run_ = 0;
  offset_ = 0;
  begun_ = ended_ = false;
}

void PgWalk::begin_beyond(const std::string& first, bool send_first) {
  begin({}, 0);
  start_.add(first);
  may_keep_ = false;
  send_first_ = send_first;
}

bool PgWalk::fetch() {
  if (send_first_ && !store_.send_unsent(schema_)) return false;
  if (!begun_) return fetch_first();
  if (ranged_) {
    if (auto kept = store_.reads().find_continuation(schema_, spec_, batch_.get())) {
      take(*kept);
      return true;
    }
  }
  Params params;
  const PGresult* last = batch_.get();
  int r = PQntuples(last) - 1;
  if (spec_.key >= 0)
    for (const KeyPart& part : schema_.keys[spec_.key].parts)
      params.add(std::string(PQgetvalue(last, r, part.field + 1)));
  if (row_breaks_ties(schema_, spec_.key, kPgSql)) params.add(std::string(PQgetvalue(last, r, 0)));
  limit_ = std::min(limit_ * 2, kLargestBatch);
  params.add(int64_t(limit_));
  SharedResult before = std::move(batch_);
  offset_ += PQntuples(before.get());
  batch_ = share_result(store_.run(next_sql_, params).release());
  read_ = 0;
  if (batch_ && ranged_)
    store_.reads().keep_continuation(schema_, spec_, before.get(), {batch_, 0, limit_, run_, offset_});
  return batch_ != nullptr;
}

// A walk from the start of its key, or from key values, may begin inside a batch kept
// from a walk before it; otherwise its first batch is read, and kept for the next.
bool PgWalk::fetch_first() {
  begun_ = true;
  read_ = 0;
  ranged_ = may_keep_ && store_.stable() && spec_.start != WalkStart::kAfter && spec_.start != WalkStart::kAt &&
            ranges_apply(schema_, spec_, values_);
  bool ranged = ranged_;
  if (!ranged) {
    limit_ = kFirstBatch;
    batch_ = read_first();
    return batch_ != nullptr;
  }
  pace_ = &store_.reads().pace_of(schema_, spec_);
  if (auto kept = store_.reads().find_range(schema_, spec_, values_)) {
    take(*kept);
    return true;
  }
  take(store_.reads().first_batch(schema_, spec_, values_, kFirstBatch, kLargestBatch));
  batch_ = read_first();
  if (batch_) store_.reads().keep_range(schema_, spec_, values_, {batch_, 0, limit_, run_, offset_});
  return batch_ != nullptr;
}

SharedResult PgWalk::read_first() {
  Params params = start_;
  params.add(int64_t(limit_));
  return store_.run_read(schema_, first_sql_, params);
}

void PgWalk::take(const PgReadCache::Batch& batch) {
  batch_ = batch.rows;
  read_ = batch.first;
  limit_ = batch.limit;
  run_ = batch.run;
  offset_ = batch.offset;
}

ReadResult PgWalk::next(void* buffer, int64_t& row) {
  if (ended_) return ReadResult::kNone;
  if (!batch_ || read_ == PQntuples(batch_.get())) {
    if (batch_ && PQntuples(batch_.get()) < limit_) {
      stop();
      return ReadResult::kNone;
    }
    if (!fetch()) return ReadResult::kFailed;
    // A walk may begin past the last row of a kept batch that reaches the table's end.
    if (read_ == PQntuples(batch_.get())) {
      stop();
      return ReadResult::kNone;
    }
  }
  read_row(schema_, batch_.get(), read_, buffer);
  row = row_number(batch_.get(), read_);
  if (pace_ && pace_->run == run_) pace_->went_through(offset_ + read_);
  ++read_;
  return ReadResult::kFound;
}

PgStore::~PgStore() {
  tables_.clear();
  PQfinish(conn_);  // an open transaction ends with the connection, taken back
}

void PgStore::set_pg_error(const PGresult* res) {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  std::string sqlstate = state ? state : "";
  int code = kFileSystemError;
  if (sqlstate == "23505")
    code = kDuplicateKey;
  else if (sqlstate == "55P03" || sqlstate == "40001" || sqlstate == "40P01")
    code = kFileLocked;  // a lock time-out, or a write that another process's made stale
  else if (sqlstate == "42501" || sqlstate == "25006")
    code = kAccessDenied;
  // The server's words come in UTF-8 (the connection's encoding); the error state is a
  // host text.
  std::string text = from_utf8_lossy(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // A wait for a lock that ran out (lock_timeout): said plainly, on one line.
  const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (sqlstate == "55P03" && primary && std::strstr(primary, "lock timeout"))
    text = from_utf8_lossy(primary) + " (another session held a lock for longer than the time-out)";
  set_error(code, code == kDuplicateKey ? standard_error_text(code) : text);
}

bool PgStore::connection_lost() {
  // Takes in what the server sent while the connection was idle: a session ended by the
  // server says so, and a closed socket marks the connection bad.
  if (!copy_pending_) PQconsumeInput(conn_);
  return PQstatus(conn_) == CONNECTION_BAD;
}

bool PgStore::ok(const Result& res) {
  ExecStatusType status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
  set_pg_error(res.get());
  return false;
}

bool PgStore::settle() {
  if (!copy_pending_) return true;
  copy_pending_ = false;
  Result res(PQgetResult(conn_));
  while (PGresult* more = PQgetResult(conn_)) PQclear(more);
  return ok(res);
}

bool PgStore::exec(const std::string& sql) {
  if (!settle()) return false;
  Result res(PQexec(conn_, sql.c_str()));
  if (!ok(res)) return false;
  clear_error();
  return true;
}

Result PgStore::run(const std::string& sql, const Params& params) {
  if (!settle()) return nullptr;
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    std::string name = "s" + std::to_string(prepared_.size());
    Result made(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
    if (!ok(made)) return nullptr;
    it = prepared_.emplace(sql, name).first;
  }
  std::vector<const char*> values = params.pointers();
  Result res(PQexecPrepared(conn_, it->second.c_str(), params.size(), values.data(), nullptr, nullptr, 0));
  if (!ok(res)) return nullptr;
  return res;
}

bool PgStore::lock_for_writing(int timeout_seconds) {
  reads_.forget_all();
  locked_.clear();
  // lock_timeout bounds the wait for the lock; the key is the head office's schema, so
  // that offices sharing one server do not wait for each other.
  std::string sql = "SET LOCAL lock_timeout = '" + std::to_string(timeout_seconds * 1000) +
                    "ms'; SELECT pg_advisory_xact_lock(" + std::to_string(kWriteLockClass) +
                    ", hashtext(current_schema()))";
  if (!exec(sql)) return false;
  write_locked_ = true;
  return true;
}

// True when a lookup's values can be compared with the rows kept: each value is of its
// field's kind (a text for a text, a number for a whole number), as the rows keep them.
bool served_values(const FileSchema& schema, int key, const std::vector<FieldValue>& values) {
  const KeyDef& k = schema.keys[key];
  if (values.size() != k.parts.size()) return false;
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i].is_text != (schema.fields[k.parts[i].field].type == FieldType::kText)) return false;
  return true;
}

LockedTable* PgStore::locked_if_any(const FileSchema& schema) {
  auto it = locked_.find(&schema);
  return it == locked_.end() ? nullptr : it->second.get();
}

LockedTable* PgStore::locked(const FileSchema& schema) {
  if (LockedTable* table = locked_if_any(schema)) return table;
  auto table = std::make_unique<LockedTable>(schema);
  // Adds may wait when nothing but the table's own keys can refuse a row: no trigger, no
  // constraint of the server's (a head office's administrator may have added some), and
  // each unique key one whole number whose largest value is known.
  std::string table_name = quoted(schema.storage);
  std::string sql =
      "SELECT EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = $1::regclass AND NOT tgisinternal) OR "
      "EXISTS (SELECT 1 FROM pg_constraint WHERE conrelid = $1::regclass AND contype NOT IN ('p', 'u'))";
  std::vector<int> bounded;
  bool keys_bounded = true;
  for (size_t k = 0; k < schema.keys.size(); ++k) {
    const KeyDef& key = schema.keys[k];
    if (!key.unique) continue;
    if (key.parts.size() != 1 || !schema.fields[key.parts[0].field].integral()) {
      keys_bounded = false;
      continue;
    }
    sql += ", " + largest_first(schema, int(k));
    bounded.push_back(int(k));
  }
  // Where the server's rows end on the keys whose first part is an ascending whole
  // number: walks among the rows added past that end need not ask the server.
  std::vector<int> ordered = ordered_keys(schema, *table);
  for (int k : ordered) sql += ", " + largest_first(schema, k);
  Params params;
  params.add(table_name);
  Result res = run(sql, params);
  if (!res) return nullptr;
  for (size_t i = 0; i < bounded.size(); ++i) table->set_bound(bounded[i], whole_number_or_least(res.get(), 1 + i));
  std::vector<std::pair<int, int64_t>> last;
  for (size_t i = 0; i < ordered.size(); ++i)
    last.emplace_back(ordered[i], whole_number_or_least(res.get(), 1 + bounded.size() + i));
  table->set_added(AddedRows(schema, std::move(last)));
  table->writes_wait = keys_bounded && std::strcmp(PQgetvalue(res.get(), 0, 0), "f") == 0;
  return (locked_[&schema] = std::move(table)).get();
}

std::vector<int> PgStore::ordered_keys(const FileSchema& schema, const LockedTable& table) {
  std::vector<int> keys;
  for (size_t k = 0; k < schema.keys.size(); ++k) {
    const KeyPart& first = schema.keys[k].parts[0];
    if (table.serves(int(k)) && schema.fields[first.field].integral() && !first.descending) keys.push_back(int(k));
  }
  return keys;
}

std::string PgStore::largest_first(const FileSchema& schema, int key) {
  return "(SELECT max(" + quoted(schema.fields[schema.keys[key].parts[0].field].name) + ") FROM " +
         quoted(schema.storage) + ")";
}

int64_t PgStore::whole_number_or_least(const PGresult* res, size_t column) {
  int col = int(column);
  return PQgetisnull(res, 0, col) ? INT64_MIN : std::strtoll(PQgetvalue(res, 0, col), nullptr, 10);
}

LockedTable* PgStore::viewed(const FileSchema& schema) {
  LockedTable* table = locked(schema);
  if (!table || table->viewed) return table;
  if (!send_unsent(schema)) return nullptr;
  Params params;
  params.add(int64_t(kWholeTable + 1));
  Result res = run(
      "SELECT " + statements_of(schema).select_list + " FROM " + quoted(schema.storage) + " ORDER BY rowid LIMIT $1",
      params);
  if (!res) return nullptr;
  if (PQntuples(res.get()) <= kWholeTable) {
    for (int r = 0; r < PQntuples(res.get()); ++r)
      table->add_read(row_number(res.get(), r), row_values(schema, res.get(), r));
    table->set_whole();
  } else if (!learn_viewed_end(schema, *table)) {
    return nullptr;
  }
  table->viewed = true;
  return table;
}

// Where the server's rows end, now, on each key whose first part is an ascending whole
// number: the lookups of values past it (a day, a ticket the run has just made) need no
// range read, the rows there being the ones the connection writes from now on, all kept.
bool PgStore::learn_viewed_end(const FileSchema& schema, LockedTable& table) {
  std::vector<int> keys = ordered_keys(schema, table);
  if (keys.empty()) return true;
  // Nothing written since the table was set up: where its rows ended then, they end now.
  if (!table.written()) {
    for (int k : keys)
      if (std::optional<int64_t> last = table.added().server_last(k)) table.set_viewed_end(k, *last);
    return true;
  }
  std::string sql;
  for (int k : keys) sql += std::string(sql.empty() ? "SELECT " : ", ") + largest_first(schema, k);
  Result res = run(sql, Params());
  if (!res) return false;
  for (size_t i = 0; i < keys.size(); ++i) table.set_viewed_end(keys[i], whole_number_or_least(res.get(), i));
  return true;
}

PgStore::RangeRead PgStore::read_range(const FileSchema& schema, LockedTable& table, int key,
                                       const std::string& first) {
  if (table.too_large.count({key, first})) return RangeRead::kTooLarge;
  // Nothing there on the server, or only rows this connection wrote since the view.
  if (table.server_ends_before(key, first, false) || table.above_viewed_end(key, first)) {
    table.set_holds(key, first);
    return RangeRead::kHeld;
  }
  Params params;
  params.add(first);
  params.add(int64_t(kLargestRange + 1));
  Result res = run("SELECT " + statements_of(schema).select_list + " FROM " + quoted(schema.storage) + " WHERE " +
                       quoted(schema.fields[schema.keys[key].parts[0].field].name) + " = $1 ORDER BY rowid LIMIT $2",
                   params);
  if (!res) return RangeRead::kFailed;
  if (PQntuples(res.get()) > kLargestRange) {
    table.too_large.insert({key, first});
    return RangeRead::kTooLarge;
  }
  for (int r = 0; r < PQntuples(res.get()); ++r)
    table.add_read(row_number(res.get(), r), row_values(schema, res.get(), r));
  table.set_holds(key, first);
  return RangeRead::kHeld;
}

std::optional<ReadResult> PgStore::get_held(const FileSchema& schema, int key, const Params& params, void* buffer,
                                            int64_t& row) {
  LockedTable* table = viewed(schema);
  if (!table) return ReadResult::kFailed;
  if (!table->serves(key)) return std::nullopt;
  const std::string& first = params.values()[0];
  if (!table->holds(key, first)) {
    RangeRead read = read_range(schema, *table, key, first);
    if (read == RangeRead::kFailed) return ReadResult::kFailed;
    if (read == RangeRead::kTooLarge) return std::nullopt;
  }
  int64_t found = table->find(key, params.values());
  if (found < 0) return ReadResult::kNone;
  read_values(schema, *table->find_row(found), buffer);
  row = found;
  return ReadResult::kFound;
}

bool PgStore::reserve_rows(const FileSchema& schema, LockedTable& table) {
  Params params;
  params.add(quoted(schema.storage));
  params.add(int64_t(table.next_reservation));
  // One step of the sequence for the whole run of numbers (a step per number costs far
  // more): nobody else takes numbers meanwhile, every writer holding the write lock.
  Result res =
      run("WITH s AS (SELECT pg_get_serial_sequence($1, 'rowid') AS name), "
          "f AS (SELECT name, nextval(name) AS first FROM s) "
          "SELECT first, setval(name, first + $2::bigint - 1) FROM f",
          params);
  if (!res) return false;
  int64_t first = row_number(res.get(), 0);
  for (size_t i = 0; i < table.next_reservation; ++i) table.reserved().push_back(first + int64_t(i));
  table.next_reservation = std::min<size_t>(table.next_reservation * 2, kLargestReservation);
  return true;
}

bool PgStore::add_unsent(const FileSchema& schema, LockedTable& table, const Params& params, int64_t& row) {
  if (table.reserved().empty() && !reserve_rows(schema, table)) return false;
  row = table.reserved().front();
  table.reserved().pop_front();
  table.note_add(row, params.values());
  table.unsent().emplace_back(row, params.values());
  if (table.unsent().size() < kLargestSend) return true;
  // The next numbers are taken before the rows go, so that the server stores them while
  // the run prepares the next ones instead of keeping it waiting for the numbers.
  if (table.reserved().size() < kLargestSend && !reserve_rows(schema, table)) return false;
  return send_unsent(schema);
}

// A value as a field of COPY's text format.
void append_copy_field(std::string& out, const std::string& value) {
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

bool PgStore::send_rows(const FileSchema& schema, const std::vector<std::pair<int64_t, RowValues>>& rows) {
  // COPY: the server parses a batch of rows far faster than as statement parameters.
  if (!settle()) return false;
  Result began(PQexec(
      conn_, ("COPY " + quoted(schema.storage) + " (" + statements_of(schema).select_list + ") FROM STDIN").c_str()));
  if (!began || PQresultStatus(began.get()) != PGRES_COPY_IN) return ok(began);
  std::string data;
  for (const auto& [row, values] : rows) {
    data += std::to_string(row);
    for (const std::string& v : values) {
      data += '\t';
      append_copy_field(data, v);
    }
    data += '\n';
  }
  bool sent = PQputCopyData(conn_, data.data(), int(data.size())) == 1 && PQputCopyEnd(conn_, nullptr) == 1;
  // The server stores the rows while the run goes on preparing the next ones: the COPY's
  // outcome is taken before the connection's next statement, which fails with it.
  copy_pending_ = true;
  if (sent) return true;
  settle();
  set_pg_error(nullptr);
  return false;
}

bool PgStore::send_rewrites(const FileSchema& schema, const std::map<int64_t, RowValues>& rows) {
  // One statement for many rows: the rows' values as a VALUES list, each column cast to
  // its type. A statement takes at most 65,535 parameters.
  size_t per_statement = std::max<size_t>(1, 60000 / (schema.fields.size() + 1));
  std::string sets, names = "rowid";
  for (const FieldDef& f : schema.fields) {
    const char* type = f.type == FieldType::kText ? "text" : f.integral() ? "bigint" : "double precision";
    sets += std::string(sets.empty() ? "" : ", ") + quoted(f.name) + " = v." + quoted(f.name) + "::" + type;
    names += ", " + quoted(f.name);
  }
  auto it = rows.begin();
  while (it != rows.end()) {
    std::string list;
    Params params;
    for (size_t n = 0; n < per_statement && it != rows.end(); ++n, ++it) {
      list += list.empty() ? "(" : ", (";
      params.add(it->first);
      list += "$" + std::to_string(params.size());
      for (const std::string& v : it->second) {
        params.add(v);
        list += ", $" + std::to_string(params.size());
      }
      list += ")";
    }
    std::string sql = "UPDATE " + quoted(schema.storage) + " AS t SET " + sets + " FROM (VALUES " + list + ") AS v(" +
                      names + ") WHERE t.rowid = v.rowid::bigint";
    std::vector<const char*> values = params.pointers();
    if (!settle()) return false;
    Result res(PQexecParams(conn_, sql.c_str(), params.size(), nullptr, values.data(), nullptr, nullptr, 0));
    if (!ok(res)) return false;
  }
  return true;
}

bool PgStore::send_unsent(const FileSchema& schema) {
  LockedTable* table = locked_if_any(schema);
  if (!table || (table->unsent().empty() && table->unsent_rewrites().empty())) return true;
  table->forget_server_end();
  auto rows = std::move(table->unsent());
  table->unsent().clear();
  auto rewrites = std::move(table->unsent_rewrites());
  table->unsent_rewrites().clear();
  return (rows.empty() || send_rows(schema, rows)) && (rewrites.empty() || send_rewrites(schema, rewrites));
}

bool PgStore::send_all_unsent() {
  for (auto& [schema, table] : locked_)
    if (!send_unsent(*schema)) return false;
  return true;
}

TableStatements& PgStore::statements_of(const FileSchema& schema) {
  auto [it, made] = tables_.try_emplace(&schema);
  TableStatements& t = it->second;
  if (!made) return t;
  std::string table = quoted(schema.storage);
  t.select_list = "rowid";
  for (const FieldDef& f : schema.fields) t.select_list += ", " + quoted(f.name);
  for (const KeyDef& k : schema.keys) {
    std::string sql = "SELECT " + t.select_list + " FROM " + table + " WHERE ";
    for (size_t i = 0; i < k.parts.size(); ++i)
      sql += (i ? " AND " : "") + quoted(schema.fields[k.parts[i].field].name) + " = $" + std::to_string(i + 1);
    t.get.push_back(sql + " ORDER BY rowid LIMIT 1");
  }
  std::string values, sets;
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    std::string param = "$" + std::to_string(i + 1);
    values += (i ? ", " : "") + param;
    sets += (i ? ", " : "") + quoted(schema.fields[i].name) + " = " + param;
  }
  std::string row_param = "$" + std::to_string(schema.fields.size() + 1);
  // A duplicate of a unique key is refused without aborting the transaction around the
  // write (a failed statement would): the insert skips it, the update checks first.
  t.add = "INSERT INTO " + table + " (" + t.select_list.substr(7) + ") VALUES (" + values + ")" +
          (has_unique_key(schema) ? " ON CONFLICT DO NOTHING" : "") + " RETURNING rowid";
  std::string clash;
  for (const KeyDef& k : schema.keys) {
    if (!k.unique) continue;
    std::string cond;
    for (const KeyPart& part : k.parts)
      cond += (cond.empty() ? "" : " AND ") + quoted(schema.fields[part.field].name) + " = $" +
              std::to_string(part.field + 1);
    clash += (clash.empty() ? "" : " UNION ALL ") + std::string("SELECT 1 FROM ") + table + " WHERE " + cond +
             " AND rowid <> " + row_param;
  }
  if (clash.empty()) clash = "SELECT 1 WHERE false";
  t.put = "WITH clash AS (" + clash + " LIMIT 1), done AS (UPDATE " + table + " SET " + sets +
          " WHERE rowid = " + row_param + " AND NOT EXISTS (SELECT 1 FROM clash) RETURNING 1) " +
          "SELECT (SELECT count(*) FROM clash), (SELECT count(*) FROM done)";
  t.del = "DELETE FROM " + table + " WHERE rowid = $1";
  t.count = "SELECT count(*) FROM " + table;
  t.get_row = "SELECT " + t.select_list + " FROM " + table + " WHERE rowid = $1";
  return t;
}

bool PgStore::create_storage(const FileSchema& schema) {
  if (ready_.count(schema.storage)) return true;
  std::string table = quoted(schema.storage);
  std::string sql =
      "CREATE TABLE IF NOT EXISTS " + table + " (rowid BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
  for (const FieldDef& f : schema.fields) {
    sql += ", " + quoted(f.name);
    if (f.type == FieldType::kText)
      sql += " TEXT COLLATE \"C\" NOT NULL DEFAULT ''";
    else if (f.type == FieldType::kReal || f.type == FieldType::kSReal)
      sql += " DOUBLE PRECISION NOT NULL DEFAULT 0";
    else
      sql += " BIGINT NOT NULL DEFAULT 0";
  }
  sql += ");";
  for (const KeyDef& k : schema.keys) {
    sql += std::string("CREATE ") + (k.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
           quoted(std::string(schema.storage) + "_" + k.name) + " ON " + table + "(";
    for (size_t i = 0; i < k.parts.size(); ++i) {
      sql += (i ? ", " : "") + quoted(schema.fields[k.parts[i].field].name);
      if (k.parts[i].descending) sql += " DESC";
    }
    // Records with equal keys come in the order they were added: the index says so.
    sql += std::string(k.unique ? "" : ", rowid") + ");";
  }
  // Exists already: nothing to write, and no write lock to wait for.
  Params params;
  params.add(std::string(schema.storage));
  Result exists = run("SELECT 1 FROM pg_tables WHERE schemaname = current_schema() AND tablename = $1", params);
  if (!exists) return false;
  if (PQntuples(exists.get()) == 0) {
    WriteScope scope(*this);
    reads_.forget(schema);
    if (!scope.ok() || !scope.finish(exec(sql))) return false;
  }
  ready_.insert(schema.storage);
  return true;
}

bool PgStore::erase_all(const FileSchema& schema) {
  if (!create_storage(schema)) return false;
  WriteScope scope(*this);
  reads_.forget(schema);
  if (LockedTable* table = locked_if_any(schema)) table->clear();
  return scope.ok() && scope.finish(exec("DELETE FROM " + quoted(schema.storage)));
}

int64_t PgStore::count(const FileSchema& schema) {
  if (!send_unsent(schema)) return 0;
  Result res = run(statements_of(schema).count, Params());
  if (!res || PQntuples(res.get()) == 0) return 0;
  return std::strtoll(PQgetvalue(res.get(), 0, 0), nullptr, 10);
}

SharedResult PgStore::run_read(const FileSchema& schema, const std::string& sql, const Params& params) {
  if (!stable()) return share_result(run(sql, params).release());
  std::string statement = params.statement(sql);
  if (SharedResult kept = reads_.find(schema, statement)) return kept;
  SharedResult res = share_result(run(sql, params).release());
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
  if (writes_wait() && served_values(schema, key, values)) {
    if (auto held = get_held(schema, key, params, buffer, row)) return *held;
  }
  if (!send_unsent(schema)) return ReadResult::kFailed;
  if (auto kept = get_in_range(schema, key, values, buffer, row)) return *kept;
  return read_one(schema, run_read(schema, statements_of(schema).get[key], params), buffer, row);
}

// A lookup inside a walk's batch kept on the same key: the walks read ahead (the lines of
// the next tickets come with those of this one), so that a lookup of each ticket's
// first line costs no round trip. The first record a walk from the values reads is the
// record looked up when its key has those values; otherwise there is none. Nothing when
// no kept batch holds that place.
std::optional<ReadResult> PgStore::get_in_range(const FileSchema& schema, int key,
                                                const std::vector<FieldValue>& values, void* buffer, int64_t& row) {
  WalkSpec spec{key, WalkStart::kFrom, false};
  if (values.size() != schema.keys[size_t(key)].parts.size() || !ranges_apply(schema, spec, values))
    return std::nullopt;
  std::optional<PgReadCache::Batch> batch = reads_.find_range(schema, spec, values);
  if (!batch) return std::nullopt;
  const PGresult* rows = batch->rows.get();
  int r = batch->first;
  if (r >= PQntuples(rows)) return ReadResult::kNone;
  const std::vector<KeyPart>& parts = schema.keys[size_t(key)].parts;
  for (size_t i = 0; i < parts.size(); ++i)
    if (std::strtoll(PQgetvalue(rows, r, parts[i].field + 1), nullptr, 10) != values[i].number)
      return ReadResult::kNone;
  read_row(schema, rows, r, buffer);
  row = row_number(rows, r);
  return ReadResult::kFound;
}

ReadResult PgStore::get_row(const FileSchema& schema, int64_t row, void* buffer) {
  if (LockedTable* table = locked_if_any(schema); table && table->viewed) {
    if (const RowValues* values = table->find_row(row)) {
      read_values(schema, *values, buffer);
      return ReadResult::kFound;
    }
  }
  if (!send_unsent(schema)) return ReadResult::kFailed;
  Params params;
  params.add(row);
  int64_t same_row = 0;
  return read_one(schema, share_result(run(statements_of(schema).get_row, params).release()), buffer, same_row);
}

bool PgStore::insert(const FileSchema& schema, const void* buffer, int64_t& row) {
  WriteScope scope(*this);
  reads_.forget(schema);
  if (!scope.ok()) return false;
  Params params;
  params.add_fields(schema, buffer);
  LockedTable* table = nullptr;
  if (writes_wait()) {
    table = locked(schema);
    if (!table) return scope.finish(false);
    if (table->writes_wait && table->above_bounds(params.values()))
      return scope.finish(add_unsent(schema, *table, params, row));
    // Sent now: the rows waiting go first, and the server numbers the row after them.
    if (!send_unsent(schema)) return scope.finish(false);
    table->reserved().clear();
  }
  Result res = run(statements_of(schema).add, params);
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
  WriteScope scope(*this);
  reads_.forget(schema);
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

std::optional<bool> PgStore::rewrite_waiting(const FileSchema& schema, LockedTable& table, int64_t row,
                                             const Params& params) {
  // A row still waiting is rewritten where it waits, unless a unique key changes (the
  // server checks those).
  if (RowValues* waiting = table.unsent_row(row); waiting && table.same_unique_keys(*waiting, params.values())) {
    *waiting = params.values();
    table.note_rewrite(row, params.values());
    return true;
  }
  // A row held for lookups exists: its rewrite waits too.
  const RowValues* held = table.viewed ? table.find_row(row) : nullptr;
  if (!table.writes_wait || !held || !table.same_unique_keys(*held, params.values())) return std::nullopt;
  table.unsent_rewrites()[row] = params.values();
  table.note_rewrite(row, params.values());
  return table.unsent_rewrites().size() < kLargestSend || send_unsent(schema);
}

ReadResult PgStore::rewrite_now(const FileSchema& schema, LockedTable* table, int64_t row, Params params) {
  if (!send_unsent(schema)) return ReadResult::kFailed;
  RowValues values = params.values();
  params.add(row);
  Result res = run(statements_of(schema).put, params);
  if (!res) return ReadResult::kFailed;
  if (std::strcmp(PQgetvalue(res.get(), 0, 0), "0") != 0) {
    set_error(kDuplicateKey);
    return ReadResult::kFailed;
  }
  bool changed = std::strcmp(PQgetvalue(res.get(), 0, 1), "0") != 0;
  if (table) {
    table->forget_server_end();
    changed ? table->note_rewrite(row, values) : table->note_erase(row);
  }
  return changed ? ReadResult::kFound : ReadResult::kNone;
}

bool PgStore::erase(const FileSchema& schema, int64_t row) {
  WriteScope scope(*this);
  reads_.forget(schema);
  if (!scope.ok() || !send_unsent(schema)) return scope.finish(false);
  if (LockedTable* table = locked_if_any(schema)) table->note_erase(row);
  Params params;
  params.add(row);
  return scope.finish(run(statements_of(schema).del, params) != nullptr);
}

std::string PgStore::walk_sql(const FileSchema& schema, const WalkSpec& spec, WalkStart start) {
  std::string sql = "SELECT " + statements_of(schema).select_list + " FROM " + quoted(schema.storage);
  int params = 0;
  if (start == WalkStart::kFrom && spec.key >= 0) {
    sql += " WHERE " + where_from(schema, spec.key, spec.backward, false, false, kPgSql);
    params = int(schema.keys[spec.key].parts.size());
  } else if (start == WalkStart::kAfter || start == WalkStart::kAt) {
    sql += " WHERE " + where_from(schema, spec.key, spec.backward, start == WalkStart::kAfter, true, kPgSql);
    params = (spec.key >= 0 ? int(schema.keys[spec.key].parts.size()) : 0) +
             (row_breaks_ties(schema, spec.key, kPgSql) ? 1 : 0);
  }
  return sql + order_by(schema, spec.key, spec.backward, kPgSql) + " LIMIT $" + std::to_string(params + 1);
}

void HeldWalk::begin(std::vector<std::pair<int64_t, RowValues>> rows, std::optional<std::string> beyond,
                     bool send_first) {
  rows_ = std::move(rows);
  read_ = 0;
  beyond_from_ = std::move(beyond);
  send_first_ = send_first;
  beyond_begun_ = false;
  group_.reset();
  beyond_->stop();
}

void HeldWalk::begin_added(std::vector<std::pair<int64_t, RowValues>> rows, std::string first) {
  begin(std::move(rows), std::nullopt, false);
  group_ = std::move(first);
}

bool HeldWalk::next_group() {
  LockedTable* table = store_.locked_if_any(schema_);
  if (!table || !table->added().covers(key_, *group_)) {
    // The transaction ended under the walk (the server has every row now), or the rows
    // added are no longer known: the server past the rows given out, the rows waiting
    // sent first.
    beyond_from_ = *group_;
    send_first_ = table != nullptr;
    group_.reset();
    return false;
  }
  std::string first = table->added().next_first(key_, *group_);
  if (first.empty()) return false;
  rows_ = table->added().group(key_, first);
  read_ = 0;
  group_ = std::move(first);
  return true;
}

ReadResult HeldWalk::next(void* buffer, int64_t& row) {
  while (read_ == rows_.size() && group_ && next_group()) {
  }
  if (read_ < rows_.size()) {
    read_values(schema_, rows_[read_].second, buffer);
    row = rows_[read_++].first;
    return ReadResult::kFound;
  }
  if (!beyond_from_) return ReadResult::kNone;
  if (!beyond_begun_) {
    beyond_->begin_beyond(*beyond_from_, send_first_);
    beyond_begun_ = true;
    ReadResult first = beyond_->next(buffer, row);
    if (first == ReadResult::kNone) store_.note_nothing_after(schema_, key_, *beyond_from_);
    return first;
  }
  return beyond_->next(buffer, row);
}

void HeldWalk::stop() {
  rows_.clear();
  read_ = 0;
  beyond_from_.reset();
  group_.reset();
  beyond_->stop();
}

RecordWalk* PgStore::held_walk(const FileSchema& schema, const WalkSpec& spec, const std::vector<FieldValue>& values,
                               int code) {
  if (!writes_wait() || spec.key < 0 || spec.start != WalkStart::kFrom || spec.backward) return nullptr;
  LockedTable* table = locked_if_any(schema);
  if (!table || !table->serves(spec.key) || !served_values(schema, spec.key, values)) return nullptr;
  Params params;
  for (const FieldValue& v : values) params.add(v);
  const std::string& first = params.values()[0];
  const KeyPart& part0 = schema.keys[spec.key].parts[0];
  bool among_added = table->added().covers(spec.key, first);
  if (!among_added && (!table->viewed || !table->holds(spec.key, first) || !schema.fields[part0.field].integral()))
    return nullptr;
  std::unique_ptr<HeldWalk>& held = statements_of(schema).held_walks[code];
  if (!held) {
    std::string beyond_sql = "SELECT " + statements_of(schema).select_list + " FROM " + quoted(schema.storage) +
                             " WHERE " + quoted(schema.fields[part0.field].name) + (part0.descending ? " < " : " > ") +
                             "$1" + order_by(schema, spec.key, false, kPgSql) + " LIMIT $2";
    held = std::make_unique<HeldWalk>(
        *this, schema, spec.key,
        std::make_unique<PgWalk>(*this, schema, spec, beyond_sql, walk_sql(schema, spec, WalkStart::kAfter)));
  }
  if (among_added) {
    std::vector<std::pair<int64_t, RowValues>> rows = table->added().group(spec.key, first);
    // A walk from key values past the first part's starts among its rows at those values.
    auto from = std::find_if(rows.begin(), rows.end(),
                             [&](const auto& r) { return table->at_or_after(spec.key, r.second, params.values()); });
    rows.erase(rows.begin(), from);
    held->begin_added(std::move(rows), first);
    return held.get();
  }
  std::vector<std::pair<int64_t, RowValues>> rows;
  for (int64_t row : table->walk_from(spec.key, params.values())) rows.emplace_back(row, *table->find_row(row));
  // Past the held rows the server is asked, unless it is known to hold nothing there;
  // what it is asked must see every write of the connection: the rows added past `first`
  // and every rewrite still waiting (a rewritten row may have left, or come to, the
  // rows past `first`) are sent first.
  bool send_first = table->unsent_after(spec.key, first) || !table->unsent_rewrites().empty();
  std::optional<std::string> beyond;
  if (send_first || !table->server_ends_before(spec.key, first, true)) beyond = first;
  held->begin(std::move(rows), std::move(beyond), send_first);
  return held.get();
}

RecordWalk* PgStore::walk(const FileSchema& schema, const WalkSpec& spec, const std::vector<FieldValue>& values,
                          int64_t row) {
  int code = ((spec.key + 1) * 8 + static_cast<int>(spec.start)) * 2 + (spec.backward ? 1 : 0);
  if (RecordWalk* held = held_walk(schema, spec, values, code)) return held;
  std::unique_ptr<PgWalk>& walk = statements_of(schema).walks[code];
  if (!walk) {
    WalkStart first = spec.key < 0 && spec.start == WalkStart::kFrom ? WalkStart::kFirst : spec.start;
    walk = std::make_unique<PgWalk>(*this, schema, spec, walk_sql(schema, spec, first),
                                    walk_sql(schema, spec, WalkStart::kAfter));
  }
  walk->begin(values, row);
  return walk.get();
}

bool PgStore::begin_stream() {
  if (stream_depth_++ > 0 || transaction_) return true;
  reads_.forget_all();
  if (!exec("BEGIN ISOLATION LEVEL REPEATABLE READ")) {
    --stream_depth_;
    return false;
  }
  stream_began_ = true;
  return true;
}

bool PgStore::end_engine_transaction(const char* word) {
  reads_.forget_all();
  if (dry_run()) {
    touch_all();
    ready_.clear();  // tables made inside the transaction are gone with it
  }
  release_locked();
  return exec(word);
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
  if (!exec("BEGIN; SET LOCAL synchronous_commit TO on")) return false;
  if (!lock_for_writing(timeout_seconds)) {
    std::string why = ERROR();
    exec("ROLLBACK");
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
  bool sent = send_all_unsent() && settle();
  bool ok = sent && end_engine_transaction(end_word());
  if (!ok) {
    // A failed COMMIT leaves no transaction open: its writes are gone, unless the
    // connection was lost while the server committed them.
    std::string why = ERROR();
    int code = ERRORCODE();
    commit_outcome_unknown_ = sent && PQstatus(conn_) == CONNECTION_BAD;
    settle();
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) exec("ROLLBACK");
    reads_.forget_all();
    release_locked();
    transaction_ = false;
    touch_all();
    ready_.clear();
    set_error(code, why);
    return false;
  }
  transaction_ = false;
  // A stream still open around the transaction goes on grouping its writes.
  if (stream_depth_ > 0 && exec("BEGIN ISOLATION LEVEL REPEATABLE READ")) stream_began_ = true;
  return true;
}

bool PgStore::rollback() {
  if (!transaction_) {
    set_error(kNoTransaction);
    return false;
  }
  reads_.forget_all();  // what was read of the writes taken back
  release_locked();
  settle();  // a refusal of rows taken back anyway
  bool ok = exec("ROLLBACK");
  transaction_ = false;
  touch_all();
  ready_.clear();  // tables made inside the transaction are gone with it
  if (ok && stream_depth_ > 0 && exec("BEGIN ISOLATION LEVEL REPEATABLE READ")) stream_began_ = true;
  return ok;
}

bool choose_schema(PgStore& store) {
  std::string schema = per_folder_schema();
  if (schema.empty()) return true;
  // Two processes starting in a new folder at once make the schema once.
  return store.exec("BEGIN; SELECT pg_advisory_xact_lock(" + std::to_string(kWriteLockClass) +
                    ", 0); CREATE SCHEMA IF NOT EXISTS " + schema + "; COMMIT; SET search_path TO " + schema);
}

// Seconds of a wait: the standard one, or ZABOWIN_DB_TIMEOUT's (the tests' knob).
int wait_seconds(int standard) {
  const char* knob = std::getenv("ZABOWIN_DB_TIMEOUT");
  int seconds = knob ? std::atoi(knob) : 0;
  return seconds > 0 ? seconds : standard;
}

// Connects with a time-out: 10 seconds, unless PGCONNECT_TIMEOUT or the URL itself says
// (the URL's settings come after ours, so they hold). The connection speaks UTF-8 from its
// first message, and names itself "zabowin" to the server's administrator unless told.
PGconn* connect(const std::string& url) {
  std::string timeout = std::to_string(wait_seconds(10));
  const char* env_timeout = std::getenv("PGCONNECT_TIMEOUT");
  std::vector<const char*> keywords, values;
  if (!env_timeout || !*env_timeout) keywords.push_back("connect_timeout"), values.push_back(timeout.c_str());
  keywords.push_back("fallback_application_name"), values.push_back("zabowin");
  keywords.push_back("dbname"), values.push_back(url.c_str());
  keywords.push_back("client_encoding"), values.push_back("UTF8");
  keywords.push_back(nullptr), values.push_back(nullptr);
  return PQconnectdbParams(keywords.data(), values.data(), 1);
}

// A statement waits at most 15 seconds for a lock (a table an administrator locked),
// unless the URL's options, PGOPTIONS, the role, the database or the server set a wait of
// their own. The host's transactions set theirs for the write lock (SET LOCAL).
std::string lock_timeout_sql() {
  return "SELECT set_config('lock_timeout', '" + std::to_string(wait_seconds(15)) +
         "s', false) WHERE current_setting('lock_timeout') IN ('0', '0ms')";
}

}  // namespace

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
  // libpq's own reason would quote the part it cannot read, a password perhaps.
  if (std::string why = unreadable_url_reason(url); !why.empty()) {
    set_error(kAccessDenied, "Cannot connect to the database server: " + shown_url(url) +
                                 " is not a connection URL: " + from_utf8_lossy(why));
    return nullptr;
  }
  PGconn* conn = connect(url);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    std::string why = conn ? from_utf8_lossy(PQerrorMessage(conn)) : "out of memory";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    PQfinish(conn);
    set_error(kAccessDenied, "Cannot connect to the database server: " + why);
    return nullptr;
  }
  auto store = std::make_unique<PgStore>(conn);
  if (!store->exec("SET client_min_messages = warning; " + lock_timeout_sql()) || !choose_schema(*store)) {
    std::string why = ERROR();
    set_error(kFileSystemError, "Cannot open the head office on the database server: " + why);
    return nullptr;
  }
  if (office && !check_pg_office(store->connection(), url, *office)) return nullptr;
  return store;
}

}  // namespace host
