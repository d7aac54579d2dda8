// The reads of the PostgreSQL engine answered from what the head office's write lock lets
// a connection hold of a table: the whole table when it is small, the rows of one value
// of a key's first part otherwise, and the rows added past the server's last ones. While
// the lock is held nobody else writes, and every write of the connection goes into what
// is held (pg_engine.h), so these answers are the server's.
#include <algorithm>
#include <cstring>

#include "host/base/error_state.h"
#include "host/store/pg_engine.h"

namespace host {
namespace {

// Under the write lock a table of at most this many rows is read whole at its first
// lookup; a larger one a range at a time, each of at most kLargestRange rows.
constexpr int kWholeTable = 2000;
constexpr int kLargestRange = 1000;

// True when a lookup's values can be compared with the rows kept: each value is of its
// field's kind (a text for a text, a number for a whole number), as the rows keep them.
bool served_values(const FileSchema& schema, int key, const std::vector<FieldValue>& values) {
  const KeyDef& k = schema.keys[key];
  if (values.size() != k.parts.size()) return false;
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i].is_text != (schema.fields[k.parts[i].field].type == FieldType::kText)) return false;
  return true;
}

}  // namespace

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
  std::string extra;
  std::vector<int> bounded;
  bool keys_bounded = true;
  for (size_t k = 0; k < schema.keys.size(); ++k) {
    const KeyDef& key = schema.keys[k];
    if (!key.unique) continue;
    if (key.parts.size() != 1 || !schema.fields[key.parts[0].field].integral()) {
      keys_bounded = false;
      continue;
    }
    extra += ", " + largest_first_sql(schema, int(k));
    bounded.push_back(int(k));
  }
  // Where the server's rows end on the keys whose first part is an ascending whole
  // number: walks among the rows added past that end need not ask the server.
  std::vector<int> ordered = ordered_keys(schema, *table);
  for (int k : ordered) extra += ", " + largest_first_sql(schema, k);
  Params params;
  params.add(table_name);
  Result res = connection_->run(pg_table_checks_sql(extra), params);
  if (!res) return nullptr;
  for (size_t i = 0; i < bounded.size(); ++i)
    table->set_bound(bounded[i], whole_number_or_least(res.get(), int(1 + i)));
  std::vector<std::pair<int, int64_t>> last;
  for (size_t i = 0; i < ordered.size(); ++i)
    last.emplace_back(ordered[i], whole_number_or_least(res.get(), int(1 + bounded.size() + i)));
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

LockedTable* PgStore::viewed(const FileSchema& schema) {
  LockedTable* table = locked(schema);
  if (!table || table->viewed) return table;
  if (!send_waiting(schema)) return nullptr;
  Params params;
  params.add(int64_t(kWholeTable + 1));
  Result res = connection_->run(pg_whole_table_sql(schema), params);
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
  for (int k : keys) sql += std::string(sql.empty() ? "SELECT " : ", ") + largest_first_sql(schema, k);
  Result res = connection_->run(sql, Params());
  if (!res) return false;
  for (size_t i = 0; i < keys.size(); ++i) table.set_viewed_end(keys[i], whole_number_or_least(res.get(), int(i)));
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
  Result res = connection_->run(pg_range_sql(schema, key), params);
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

std::optional<ReadResult> PgStore::get_held(const FileSchema& schema, int key, const std::vector<FieldValue>& values,
                                            const Params& params, void* buffer, int64_t& row) {
  if (!writes_wait() || !served_values(schema, key, values)) return std::nullopt;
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
  std::unique_ptr<HeldWalk>& held = table_of(schema).held_walks[code];
  if (!held) {
    held = std::make_unique<HeldWalk>(*this, schema, spec.key,
                                      std::make_unique<PgWalk>(*this, schema, spec, pg_beyond_sql(schema, spec.key),
                                                               pg_walk_sql(schema, spec, WalkStart::kAfter)));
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
  // Past the held rows the server is asked (after the writes waiting), unless it is
  // known to hold nothing there and nothing waits to be sent.
  std::optional<std::string> beyond;
  if (!table->waiting.empty() || !table->server_ends_before(spec.key, first, true)) beyond = first;
  held->begin(std::move(rows), std::move(beyond));
  return held.get();
}

}  // namespace host
