#include "host/store/record_file.h"

#include <cassert>
#include <cstring>
#include <strings.h>
#include <string>

#include "host/base/cp1252.h"
#include "host/store/database.h"
#include "host/base/error_state.h"
#include "host/base/text.h"

namespace host {
namespace {

std::vector<RecordFile*>& registry() {
  static std::vector<RecordFile*> files;
  return files;
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

int64_t load_integer(const char* p, FieldType t) {
  switch (t) {
    case FieldType::kByte: return *reinterpret_cast<const uint8_t*>(p);
    case FieldType::kShort: return *reinterpret_cast<const int16_t*>(p);
    case FieldType::kUShort: return *reinterpret_cast<const uint16_t*>(p);
    case FieldType::kLong:
    case FieldType::kDate:
    case FieldType::kTime: return *reinterpret_cast<const int32_t*>(p);
    case FieldType::kULong: return *reinterpret_cast<const uint32_t*>(p);
    case FieldType::kDecimal: return *reinterpret_cast<const int64_t*>(p);
    default: return 0;
  }
}

void store_integer(char* p, FieldType t, int64_t v) {
  switch (t) {
    case FieldType::kByte: *reinterpret_cast<uint8_t*>(p) = static_cast<uint8_t>(v); break;
    case FieldType::kShort: *reinterpret_cast<int16_t*>(p) = static_cast<int16_t>(v); break;
    case FieldType::kUShort: *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>(v); break;
    case FieldType::kLong:
    case FieldType::kDate:
    case FieldType::kTime: *reinterpret_cast<int32_t*>(p) = static_cast<int32_t>(v); break;
    case FieldType::kULong: *reinterpret_cast<uint32_t*>(p) = static_cast<uint32_t>(v); break;
    case FieldType::kDecimal: *reinterpret_cast<int64_t*>(p) = v; break;
    default: break;
  }
}

bool ascii(const unsigned char* s, int n) {
  for (int i = 0; i < n; ++i)
    if (s[i] >= 0x80) return false;
  return true;
}

// Copies a UTF-8 column into a blank-padded Windows-1252 field of `width` bytes.
void store_text(char* p, int width, const unsigned char* utf8, int n) {
  if (utf8 == nullptr) n = 0;
  if (n > 0 && ascii(utf8, n)) {
    int k = n < width ? n : width;
    std::memcpy(p, utf8, k);
    std::memset(p + k, ' ', width - k);
    return;
  }
  std::string bytes = from_utf8_lossy(std::string_view(reinterpret_cast<const char*>(utf8), n));
  std::string padded = pad(bytes, width);
  std::memcpy(p, padded.data(), width);
}

void bind_text(sqlite3_stmt* stmt, int index, std::string_view cp1252) {
  if (ascii(reinterpret_cast<const unsigned char*>(cp1252.data()), int(cp1252.size()))) {
    sqlite3_bind_text(stmt, index, cp1252.data(), int(cp1252.size()), SQLITE_TRANSIENT);
  } else {
    std::string utf8 = to_utf8(cp1252);
    sqlite3_bind_text(stmt, index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
  }
}

void bind_value(sqlite3_stmt* stmt, int index, const FieldValue& v) {
  if (v.is_text) bind_text(stmt, index, v.text);
  else sqlite3_bind_int64(stmt, index, v.number);
}

}  // namespace

const KeyDef& Key::def() const { return file_->schema().keys[index_]; }

RecordFile::RecordFile(const FileSchema& schema, void* buffer) : schema_(schema), buffer_(buffer) {
  registry().push_back(this);
  select_list_ = "rowid";
  for (const FieldDef& f : schema_.fields) select_list_ += ", " + quoted(f.name);
  std::string table = quoted(schema_.storage);
  for (const KeyDef& k : schema_.keys) {
    std::string sql = "SELECT " + select_list_ + " FROM " + table + " WHERE ";
    for (size_t i = 0; i < k.parts.size(); ++i) {
      if (i) sql += " AND ";
      sql += quoted(schema_.fields[k.parts[i].field].name) + " = ?" + std::to_string(i + 1);
    }
    get_.push_back({sql + " ORDER BY rowid LIMIT 1"});
  }
  add_.sql = "INSERT INTO " + table + " (" + select_list_.substr(7) + ") VALUES (";
  put_.sql = "UPDATE " + table + " SET ";
  for (size_t i = 0; i < schema_.fields.size(); ++i) {
    add_.sql += i ? ", ?" : "?";
    put_.sql += (i ? ", " : "") + quoted(schema_.fields[i].name) + " = ?" + std::to_string(i + 1);
  }
  add_.sql += ")";
  put_.sql += " WHERE rowid = ?" + std::to_string(schema_.fields.size() + 1);
  del_.sql = "DELETE FROM " + table + " WHERE rowid = ?1";
  count_.sql = "SELECT count(*) FROM " + table;
  reget_.sql = "SELECT " + select_list_ + " FROM " + table + " WHERE rowid = ?1";
  clear();
}

const std::vector<RecordFile*>& RecordFile::all() { return registry(); }

RecordFile* RecordFile::find(std::string_view name) {
  for (RecordFile* f : registry())
    if (strcasecmp(std::string(name).c_str(), f->name()) == 0) return f;
  return nullptr;
}

void RecordFile::forget_all_statements() {
  for (RecordFile* f : registry()) {
    for (Statement* st : {&f->add_, &f->put_, &f->del_, &f->count_, &f->reget_}) st->stmt = nullptr;
    for (Statement& st : f->get_) st.stmt = nullptr;
    for (auto& [code, st] : f->walks_) st.stmt = nullptr;
    f->walk_stmt_ = nullptr;
    f->walk_done_ = false;
    f->open_ = false;
    f->Used = 0;
    f->current_rowid_ = 0;
    f->start_ = Start::kNone;
    f->generation_ = nullptr;
  }
}

uint64_t& RecordFile::generation() {
  if (!generation_) generation_ = &Database::get()->generation_slot(schema_.storage);
  return *generation_;
}

bool RecordFile::create_storage() {
  Database* db = Database::get();
  if (!db) return false;
  if (db->storage_ready(schema_.storage)) return true;
  std::string sql = "CREATE TABLE IF NOT EXISTS " + quoted(schema_.storage) + " (";
  for (size_t i = 0; i < schema_.fields.size(); ++i) {
    const FieldDef& f = schema_.fields[i];
    if (i) sql += ", ";
    sql += quoted(f.name);
    if (f.type == FieldType::kText) sql += " TEXT NOT NULL DEFAULT ''";
    else if (f.type == FieldType::kReal || f.type == FieldType::kSReal) sql += " REAL NOT NULL DEFAULT 0";
    else sql += " INTEGER NOT NULL DEFAULT 0";
  }
  sql += ");";
  for (const KeyDef& k : schema_.keys) {
    sql += std::string("CREATE ") + (k.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
           quoted(std::string(schema_.storage) + "_" + k.name) + " ON " + quoted(schema_.storage) + "(";
    for (size_t i = 0; i < k.parts.size(); ++i) {
      if (i) sql += ", ";
      sql += quoted(schema_.fields[k.parts[i].field].name);
      if (k.parts[i].descending) sql += " DESC";
    }
    sql += ");";
  }
  if (!db->exec(sql)) return false;
  db->mark_storage_ready(schema_.storage);
  return true;
}

void RecordFile::open() {
  if (open_) {
    clear_error();
    return;
  }
  if (!create_storage()) return;
  open_ = true;
  clear_error();
}

void RecordFile::close() {
  if (walk_stmt_) sqlite3_reset(walk_stmt_);
  walk_stmt_ = nullptr;
  open_ = false;
  current_rowid_ = 0;
  start_ = Start::kNone;
  clear_error();
}

bool RecordFile::check_open() {
  if (open_ && Database::is_open()) return true;
  set_error(kFileNotOpen);
  return false;
}

void RecordFile::clear() {
  char* base = static_cast<char*>(buffer_);
  std::memset(base, 0, schema_.buffer_size);
  for (const FieldDef& f : schema_.fields)
    if (f.type == FieldType::kText) std::memset(base + f.offset, ' ', f.size);
}

FieldValue RecordFile::field_value(int field) const {
  const FieldDef& f = schema_.fields[field];
  const char* p = static_cast<const char*>(buffer_) + f.offset;
  FieldValue v;
  if (f.type == FieldType::kText) {
    v.is_text = true;
    v.text = std::string(clip(std::string_view(p, f.size)));
  } else if (f.type == FieldType::kReal) {
    v.number = static_cast<int64_t>(*reinterpret_cast<const double*>(p));
  } else if (f.type == FieldType::kSReal) {
    v.number = static_cast<int64_t>(*reinterpret_cast<const float*>(p));
  } else {
    v.number = load_integer(p, f.type);
  }
  return v;
}

void RecordFile::set_field_value(int field, const FieldValue& v) {
  const FieldDef& f = schema_.fields[field];
  char* p = static_cast<char*>(buffer_) + f.offset;
  if (f.type == FieldType::kText) {
    std::string padded = pad(v.text, f.size);
    std::memcpy(p, padded.data(), f.size);
  } else if (f.type == FieldType::kReal) {
    *reinterpret_cast<double*>(p) = static_cast<double>(v.number);
  } else if (f.type == FieldType::kSReal) {
    *reinterpret_cast<float*>(p) = static_cast<float>(v.number);
  } else {
    store_integer(p, f.type, v.number);
  }
}

std::vector<FieldValue> RecordFile::key_values(int key) const {
  std::vector<FieldValue> out;
  if (key < 0) return out;
  for (const KeyPart& part : schema_.keys[key].parts) out.push_back(field_value(part.field));
  return out;
}

void RecordFile::read_row(sqlite3_stmt* stmt) {
  char* base = static_cast<char*>(buffer_);
  for (size_t i = 0; i < schema_.fields.size(); ++i) {
    const FieldDef& f = schema_.fields[i];
    int col = int(i) + 1;
    char* p = base + f.offset;
    switch (f.type) {
      case FieldType::kText:
        store_text(p, f.size, sqlite3_column_text(stmt, col), sqlite3_column_bytes(stmt, col));
        break;
      case FieldType::kReal: *reinterpret_cast<double*>(p) = sqlite3_column_double(stmt, col); break;
      case FieldType::kSReal:
        *reinterpret_cast<float*>(p) = static_cast<float>(sqlite3_column_double(stmt, col));
        break;
      default: store_integer(p, f.type, sqlite3_column_int64(stmt, col)); break;
    }
  }
}

void RecordFile::bind_fields(sqlite3_stmt* stmt) {
  const char* base = static_cast<const char*>(buffer_);
  for (size_t i = 0; i < schema_.fields.size(); ++i) {
    const FieldDef& f = schema_.fields[i];
    int index = int(i) + 1;
    const char* p = base + f.offset;
    switch (f.type) {
      case FieldType::kText: bind_text(stmt, index, clip(std::string_view(p, f.size))); break;
      case FieldType::kReal: sqlite3_bind_double(stmt, index, *reinterpret_cast<const double*>(p)); break;
      case FieldType::kSReal: sqlite3_bind_double(stmt, index, *reinterpret_cast<const float*>(p)); break;
      default: sqlite3_bind_int64(stmt, index, load_integer(p, f.type)); break;
    }
  }
}

// The condition "row comes at or after (strict: after) the start values in the walk's
// order", as nested comparisons that SQLite can run as an index range. Values are bound
// as ?1..?n, the position (rowid) as ?n+1.
std::string RecordFile::where_from(int key, bool backward, bool strict, bool with_rowid) const {
  struct Column {
    std::string name;
    bool greater_is_after;
  };
  std::vector<Column> columns;
  if (key >= 0)
    for (const KeyPart& part : schema_.keys[key].parts)
      columns.push_back({quoted(schema_.fields[part.field].name), part.descending == backward});
  if (with_rowid || key < 0) columns.push_back({"rowid", !backward});
  auto param = [](size_t i) { return "?" + std::to_string(i + 1); };
  std::string cond;
  for (size_t i = columns.size(); i-- > 0;) {
    const Column& c = columns[i];
    std::string after = c.greater_is_after ? ">" : "<";
    if (i + 1 == columns.size()) {
      cond = c.name + " " + after + (strict ? "" : "=") + " " + param(i);
    } else {
      cond = "(" + c.name + " " + after + " " + param(i) + " OR (" + c.name + " = " + param(i) + " AND " + cond + "))";
    }
  }
  if (columns.size() > 1) {
    const Column& c = columns[0];
    cond = c.name + " " + (c.greater_is_after ? ">=" : "<=") + " ?1 AND " + cond;
  }
  return cond;
}

std::string RecordFile::order_by(int key, bool backward) const {
  std::string sql = " ORDER BY ";
  if (key >= 0)
    for (const KeyPart& part : schema_.keys[key].parts)
      sql += quoted(schema_.fields[part.field].name) + (part.descending != backward ? " DESC, " : ", ");
  sql += backward ? "rowid DESC" : "rowid";
  return sql;
}

sqlite3_stmt* RecordFile::prepared(Statement& st) {
  if (!st.stmt) return st.stmt = Database::get()->statement(st.sql);
  sqlite3_reset(st.stmt);
  sqlite3_clear_bindings(st.stmt);
  return st.stmt;
}

// The walk statement for the current key and start, in one direction.
RecordFile::Statement& RecordFile::walk_statement(bool backward) {
  int code = ((walk_key_ + 1) * 8 + static_cast<int>(start_)) * 2 + (backward ? 1 : 0);
  Statement& st = walks_[code];
  if (!st.sql.empty()) return st;
  st.sql = "SELECT " + select_list_ + " FROM " + quoted(schema_.storage);
  if (start_ == Start::kFrom && walk_key_ >= 0)
    st.sql += " WHERE " + where_from(walk_key_, backward, false, false);
  else if (start_ == Start::kAfter || start_ == Start::kAt)
    st.sql += " WHERE " + where_from(walk_key_, backward, start_ == Start::kAfter, true);
  st.sql += order_by(walk_key_, backward);
  return st;
}

bool RecordFile::prepare_walk(bool backward) {
  if (start_ == Start::kNone) {
    set_error(kRecordNotAvailable);
    return false;
  }
  sqlite3_stmt* stmt = prepared(walk_statement(backward));
  if (!stmt) return false;
  bool bind_values = walk_key_ >= 0 && start_ != Start::kFirst;
  bool bind_rowid = start_ == Start::kAfter || start_ == Start::kAt;
  int n = 0;
  if (bind_values)
    for (const FieldValue& v : start_values_) bind_value(stmt, ++n, v);
  if (bind_rowid) sqlite3_bind_int64(stmt, n + 1, start_rowid_);
  walk_stmt_ = stmt;
  walk_backward_ = backward;
  walk_generation_ = generation();
  walk_done_ = false;
  return true;
}

void RecordFile::step_walk(bool backward) {
  if (!check_open()) return;
  Database* db = Database::get();
  bool fresh = walk_stmt_ && walk_backward_ == backward && walk_generation_ == generation();
  if (fresh && walk_done_) {
    set_error(kRecordNotAvailable);
    return;
  }
  if (!fresh) {
    replay_ = false;
    if (!prepare_walk(backward)) return;
  }
  int rc = replay_ ? SQLITE_ROW : sqlite3_step(walk_stmt_);
  replay_ = false;
  if (rc == SQLITE_ROW) {
    ++rows_since_from_;
    read_row(walk_stmt_);
    current_rowid_ = sqlite3_column_int64(walk_stmt_, 0);
    start_rowid_ = current_rowid_;
    start_ = Start::kAfter;
    if (walk_key_ >= 0) {
      const auto& parts = schema_.keys[walk_key_].parts;
      start_values_.resize(parts.size());
      for (size_t i = 0; i < parts.size(); ++i) {
        const FieldDef& f = schema_.fields[parts[i].field];
        if (f.integral()) {
          start_values_[i].is_text = false;
          start_values_[i].number = load_integer(static_cast<const char*>(buffer_) + f.offset, f.type);
        } else {
          start_values_[i] = field_value(parts[i].field);
        }
      }
    }
    clear_error();
  } else if (rc == SQLITE_DONE) {
    walk_done_ = true;
    sqlite3_reset(walk_stmt_);  // releases the read snapshot
    set_error(kRecordNotAvailable);
  } else {
    db->set_sqlite_error(rc);
    sqlite3_reset(walk_stmt_);
    walk_stmt_ = nullptr;
  }
}

void RecordFile::set(const Key& key) {
  assert(&key.file() == this);
  if (walk_stmt_) sqlite3_reset(walk_stmt_);
  walk_stmt_ = nullptr;
  from_key_ = -1;
  replay_ = false;
  walk_key_ = key.index();
  start_ = Start::kFirst;
  clear_error();
}

void RecordFile::set() {
  if (walk_stmt_) sqlite3_reset(walk_stmt_);
  walk_stmt_ = nullptr;
  from_key_ = -1;
  replay_ = false;
  walk_key_ = -1;
  start_ = Start::kFirst;
  clear_error();
}

void RecordFile::set_from(const Key& key) {
  assert(&key.file() == this);
  std::vector<FieldValue> values = key_values(key.index());
  bool same_start = walk_stmt_ && !walk_backward_ && walk_generation_ == generation() && from_key_ == key.index() &&
                    values == from_values_;
  if (same_start && rows_since_from_ == 0) {
    // Nothing read since: the walk still stands before its first record.
    clear_error();
    return;
  }
  if (same_start && rows_since_from_ == 1 && !walk_done_) {
    // The walk still holds its first record: the next read gives it again.
    replay_ = true;
    rows_since_from_ = 0;
    clear_error();
    return;
  }
  if (walk_stmt_) sqlite3_reset(walk_stmt_);
  walk_stmt_ = nullptr;
  walk_key_ = key.index();
  start_ = Start::kFrom;
  start_values_ = values;
  from_key_ = key.index();
  from_values_ = std::move(values);
  rows_since_from_ = 0;
  replay_ = false;
  clear_error();
}

void RecordFile::next() { step_walk(false); }
void RecordFile::previous() { step_walk(true); }

void RecordFile::get(const Key& key) {
  assert(&key.file() == this);
  if (!check_open()) return;
  const KeyDef& k = key.def();
  Database* db = Database::get();
  sqlite3_stmt* stmt = prepared(get_[key.index()]);
  if (!stmt) return;
  for (size_t i = 0; i < k.parts.size(); ++i) bind_value(stmt, int(i) + 1, field_value(k.parts[i].field));
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    read_row(stmt);
    current_rowid_ = sqlite3_column_int64(stmt, 0);
    clear_error();
  } else if (rc == SQLITE_DONE) {
    set_error(kRecordNotFound);
  } else {
    db->set_sqlite_error(rc);
  }
  sqlite3_reset(stmt);
}

void RecordFile::add() {
  if (!check_open()) return;
  Database* db = Database::get();
  sqlite3_stmt* stmt = prepared(add_);
  if (!stmt) return;
  bind_fields(stmt);
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) {
    db->set_sqlite_error(rc);
    return;
  }
  current_rowid_ = sqlite3_last_insert_rowid(db->handle());
  ++generation();
  clear_error();
}

void RecordFile::put() {
  if (!check_open()) return;
  if (current_rowid_ == 0) {
    set_error(kRecordNotAvailable);
    return;
  }
  Database* db = Database::get();
  sqlite3_stmt* stmt = prepared(put_);
  if (!stmt) return;
  bind_fields(stmt);
  sqlite3_bind_int64(stmt, int(schema_.fields.size()) + 1, current_rowid_);
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) {
    db->set_sqlite_error(rc);
    return;
  }
  if (sqlite3_changes(db->handle()) == 0) {
    set_error(kRecordNotAvailable);
    return;
  }
  ++generation();
  clear_error();
}

void RecordFile::del() {
  if (!check_open()) return;
  if (current_rowid_ == 0) {
    set_error(kRecordNotAvailable);
    return;
  }
  Database* db = Database::get();
  sqlite3_stmt* stmt = prepared(del_);
  if (!stmt) return;
  sqlite3_bind_int64(stmt, 1, current_rowid_);
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) {
    db->set_sqlite_error(rc);
    return;
  }
  current_rowid_ = 0;
  ++generation();
  clear_error();
}

int64_t RecordFile::records() {
  if (!check_open()) return 0;
  sqlite3_stmt* stmt = prepared(count_);
  if (!stmt) return 0;
  int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
  sqlite3_reset(stmt);
  clear_error();
  return n;
}

int64_t RecordFile::bytes() { return records() * record_bytes(); }

Position RecordFile::position(const Key& key) const {
  return Position{current_rowid_, key_values(key.index()), key.index()};
}

void RecordFile::reset(const Key& key, const Position& pos) {
  assert(&key.file() == this);
  if (walk_stmt_) sqlite3_reset(walk_stmt_);
  walk_stmt_ = nullptr;
  walk_key_ = key.index();
  start_ = Start::kAt;
  start_values_ = pos.key_values;
  start_rowid_ = pos.rowid;
  clear_error();
}

void RecordFile::reget(const Position& pos) {
  if (!check_open()) return;
  Database* db = Database::get();
  sqlite3_stmt* stmt = prepared(reget_);
  if (!stmt) return;
  sqlite3_bind_int64(stmt, 1, pos.rowid);
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    read_row(stmt);
    current_rowid_ = pos.rowid;
    clear_error();
  } else if (rc == SQLITE_DONE) {
    set_error(kRecordNotFound);
  } else {
    db->set_sqlite_error(rc);
  }
  sqlite3_reset(stmt);
}

void RecordFile::stream() {
  if (!check_open()) return;
  if (Database::get()->begin_stream()) clear_error();
}

void RecordFile::flush() {
  if (!check_open()) return;
  if (Database::get()->end_stream()) clear_error();
}

void RecordFile::send(std::string_view) { clear_error(); }

void RecordFile::remove() {
  Database* db = Database::get();
  if (!db) return;
  if (!create_storage()) return;
  if (db->exec("DELETE FROM " + quoted(schema_.storage))) ++generation();
  current_rowid_ = 0;
}

int FieldDef::record_bytes() const {
  switch (type) {
    case FieldType::kByte: return 1;
    case FieldType::kShort:
    case FieldType::kUShort: return 2;
    case FieldType::kDecimal: return size / 2 + 1;
    case FieldType::kText: return size;
    case FieldType::kReal: return 8;
    default: return 4;
  }
}

int FileSchema::record_bytes() const {
  int n = 0;
  for (const FieldDef& f : fields) n += f.record_bytes();
  return n;
}

int FileSchema::field_index(const std::string& name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (strcasecmp(fields[i].name, name.c_str()) == 0) return int(i);
  return -1;
}

}  // namespace host
