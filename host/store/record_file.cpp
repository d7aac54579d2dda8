/*
 * Carries out the host's record-file operations on a record buffer through the open RecordStore,
 * setting the runtime's error state after each. Each constructed RecordFile registers itself in a
 * process-wide list that find and forget_store go through. A walk is prepared by set, set_from or
 * reset, then begun lazily by next or previous. It is replaced when its direction changes or when
 * the file's write generation moves on; add, put, del and remove raise that generation. Each
 * record read becomes the point a replacement walk starts after.
 */
#include "host/store/record_file.h"

#include <strings.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/base/error_state.h"
#include "host/base/text.h"
#include "host/store/record_layout.h"

namespace host {
namespace {

// A function-local static is built on first use, so RecordFiles constructed during other files'
// static initialization can still register in it.
std::vector<RecordFile*>& registry() {
  static std::vector<RecordFile*> files;
  return files;
}

}  // namespace

Key::Key(RecordFile& file, const char* name) : file_(&file), index_(file.schema().key_index(name)) {
  if (index_ < 0) {
    std::fprintf(stderr, "host file %s has no key %s\n", file.name(), name);
    std::abort();
  }
}

const KeyDef& Key::def() const { return file_->schema().keys[index_]; }

RecordFile::RecordFile(const FileSchema& schema, void* buffer) : schema_(schema), buffer_(buffer) {
  registry().push_back(this);
  clear();
}

const std::vector<RecordFile*>& RecordFile::all() { return registry(); }

// Compares names without regard to case and returns the first registered match, or null.
RecordFile* RecordFile::find(std::string_view name) {
  for (RecordFile* f : registry())
    if (strcasecmp(std::string(name).c_str(), f->name()) == 0) return f;
  return nullptr;
}

// The walk and the generation slot belong to the closing store, so they are dropped without
// calling into it. Each file then needs open and a set again.
void RecordFile::forget_store() {
  for (RecordFile* f : registry()) {
    f->walk_ = nullptr;
    f->walk_done_ = false;
    f->open_ = false;
    f->uses_ = 0;
    f->current_rowid_ = 0;
    f->started_ = false;
    f->generation_ = nullptr;
  }
}

uint64_t& RecordFile::generation() {
  // Bound on first use to the store's slot for the table's storage, which requires an open store;
  // forget_store unbinds it.
  if (!generation_) generation_ = &RecordStore::get()->generation_slot(schema_.storage);
  return *generation_;
}

bool RecordFile::create_storage() {
  RecordStore* store = RecordStore::get();
  return store && store->create_storage(schema_);
}

void RecordFile::open() {
  // Opening an open file succeeds without touching the store.
  if (open_) {
    clear_error();
    return;
  }
  // On failure the file stays closed and the error state is not cleared here.
  if (!create_storage()) return;
  open_ = true;
  clear_error();
}

void RecordFile::close() {
  stop_walk();
  open_ = false;
  current_rowid_ = 0;
  // With started_ false, next or previous gives 33 until a set.
  started_ = false;
  clear_error();
}

bool RecordFile::check_open() {
  if (open_ && RecordStore::is_open()) return true;
  set_error(kFileNotOpen);
  return false;
}

void RecordFile::clear() {
  char* base = static_cast<char*>(buffer_);
  // The whole buffer is zeroed first, so bytes between fields are zero too; then the text fields
  // are blanked.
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
    // Reals are truncated toward zero: 2.9 gives 2, and -2.9 gives -2.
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
  // A negative key is record order, which has no key values.
  if (key < 0) return out;
  for (const KeyPart& part : schema_.keys[key].parts) out.push_back(field_value(part.field));
  return out;
}

void RecordFile::stop_walk() {
  if (walk_) walk_->stop();
  walk_ = nullptr;
}

bool RecordFile::begin_walk(bool backward) {
  // Without a set since the file opened there is no start point, so the step gives 33.
  if (!started_) {
    set_error(kRecordNotAvailable);
    return false;
  }
  stop_walk();  // the walk it replaces lets go of its read snapshot
  walk_ = RecordStore::get()->walk(schema_, {walk_key_, start_, backward}, start_values_, start_rowid_);
  if (!walk_) return false;
  walk_backward_ = backward;
  // The generation at the start lets step_walk tell whether a write happened since.
  walk_generation_ = generation();
  walk_done_ = false;
  return true;
}

void RecordFile::remember_walk_position() {
  // After each record read, the start becomes kAfter this row and its key values. A walk begun
  // again after a write, or in the other direction, therefore goes on just past this record.
  // Integral key fields are loaded as numbers straight from the buffer.
  start_rowid_ = current_rowid_;
  start_ = WalkStart::kAfter;
  if (walk_key_ < 0) return;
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

void RecordFile::step_walk(bool backward) {
  if (!check_open()) return;
  // Take next, next, put, next. The put raised the generation, so the third next begins a new
  // walk. That walk starts after the key values and row remembered at the second read, not after
  // the values the put wrote.
  bool fresh = walk_ && walk_backward_ == backward && walk_generation_ == generation();
  // A finished walk stays finished only while nothing is written. After a write, a new walk starts
  // past the last record read and can find records added since.
  if (fresh && walk_done_) {
    set_error(kRecordNotAvailable);
    return;
  }
  if (!fresh && !begin_walk(backward)) return;
  int64_t row = 0;
  switch (walk_->next(buffer_, row)) {
    case ReadResult::kFound:
      current_rowid_ = row;
      remember_walk_position();
      clear_error();
      break;
    case ReadResult::kNone:
      walk_done_ = true;
      set_error(kRecordNotAvailable);
      break;
    case ReadResult::kFailed:
      // No error is set here. With the walk null, the next step begins a new one from the
      // remembered position.
      walk_ = nullptr;
      break;
  }
}

void RecordFile::set(const Key& key) {
  assert(&key.file() == this);
  stop_walk();
  walk_key_ = key.index();
  start_ = WalkStart::kFirst;
  started_ = true;
  clear_error();
}

void RecordFile::set() {
  stop_walk();
  walk_key_ = -1;
  start_ = WalkStart::kFirst;
  started_ = true;
  clear_error();
}

void RecordFile::set_from(const Key& key) {
  assert(&key.file() == this);
  stop_walk();
  walk_key_ = key.index();
  start_ = WalkStart::kFrom;
  // The key values are taken from the buffer now; later changes to the buffer do not move the
  // start.
  start_values_ = key_values(key.index());
  started_ = true;
  clear_error();
}

void RecordFile::next() { step_walk(false); }
void RecordFile::previous() { step_walk(true); }

void RecordFile::get(const Key& key) {
  assert(&key.file() == this);
  if (!check_open()) return;
  int64_t row = 0;
  ReadResult result = RecordStore::get()->get(schema_, key.index(), key_values(key.index()), buffer_, row);
  take_record(result, row);
}

// kFailed changes nothing here, so the error left by the failing call stands.
void RecordFile::take_record(ReadResult result, int64_t row) {
  if (result == ReadResult::kFound) {
    current_rowid_ = row;
    clear_error();
  } else if (result == ReadResult::kNone) {
    set_error(kRecordNotFound);
  }
}

void RecordFile::add() {
  if (!check_open()) return;
  int64_t row = 0;
  if (!RecordStore::get()->insert(schema_, buffer_, row)) return;
  current_rowid_ = row;
  // Raising the generation makes an open walk begin again on its next step, so it sees the new
  // record.
  ++generation();
  clear_error();
}

void RecordFile::put() {
  if (!check_open()) return;
  if (current_rowid_ == 0) {
    set_error(kRecordNotAvailable);
    return;
  }
  switch (RecordStore::get()->update(schema_, current_rowid_, buffer_)) {
    case ReadResult::kFound:
      ++generation();
      clear_error();
      break;
    // When the store reports no row changed, the file gives 33 and leaves the generation alone.
    case ReadResult::kNone:
      set_error(kRecordNotAvailable);
      break;
    case ReadResult::kFailed:
      break;
  }
}

void RecordFile::del() {
  if (!check_open()) return;
  if (current_rowid_ == 0) {
    set_error(kRecordNotAvailable);
    return;
  }
  if (!RecordStore::get()->erase(schema_, current_rowid_)) return;
  // With no current record, put and del give 33 until a record is read, got or added again.
  current_rowid_ = 0;
  ++generation();
  clear_error();
}

int64_t RecordFile::records() {
  if (!check_open()) return 0;
  int64_t n = RecordStore::get()->count(schema_);
  // The error is cleared after counting, whatever count returned.
  clear_error();
  return n;
}

// For example, 200 records of 40 bytes give 8000.
int64_t RecordFile::bytes() { return records() * record_bytes(); }

Position RecordFile::position(const Key& key) const {
  // The key values come from the buffer, so they belong to the current record only while the
  // buffer still holds it.
  return Position{current_rowid_, key_values(key.index()), key.index()};
}

void RecordFile::reset(const Key& key, const Position& pos) {
  assert(&key.file() == this);
  stop_walk();
  walk_key_ = key.index();
  // kAt, with the remembered key values and row, makes the next read return that record itself;
  // kAfter would skip it.
  start_ = WalkStart::kAt;
  start_values_ = pos.key_values;
  start_rowid_ = pos.rowid;
  started_ = true;
  clear_error();
}

void RecordFile::reget(const Position& pos) {
  if (!check_open()) return;
  // When the row is found, the remembered row becomes the current record again.
  take_record(RecordStore::get()->get_row(schema_, pos.rowid, buffer_), pos.rowid);
}

void RecordFile::stream() {
  if (!check_open()) return;
  // The error is cleared only when the store call succeeds.
  if (RecordStore::get()->begin_stream()) clear_error();
}

void RecordFile::flush() {
  if (!check_open()) return;
  if (RecordStore::get()->end_stream()) clear_error();
}

void RecordFile::send(std::string_view) { clear_error(); }

void RecordFile::remove() {
  // Remove checks only that a store exists, not that the file is open. The current record is
  // dropped even when erasing fails.
  RecordStore* store = RecordStore::get();
  if (!store) return;
  if (store->erase_all(schema_)) ++generation();
  current_rowid_ = 0;
}

int FieldDef::record_bytes() const {
  switch (type) {
    case FieldType::kByte:
      return 1;
    case FieldType::kShort:
    case FieldType::kUShort:
      return 2;
    case FieldType::kDecimal:
      // A decimal of size 7 takes 4 bytes, and one of size 8 takes 5. Every unlisted type takes 4
      // bytes.
      return size / 2 + 1;
    case FieldType::kText:
      return size;
    case FieldType::kReal:
      return 8;
    default:
      return 4;
  }
}

int FileSchema::record_bytes() const {
  int n = 0;
  // This is the host layout's size, summed per field, not the buffer_size of the buffer.
  for (const FieldDef& f : fields) n += f.record_bytes();
  return n;
}

FileSchema::FileSchema(const char* name, const char* prefix, const char* storage, size_t buffer_size,
                       std::vector<FieldDef> fields, const std::vector<KeyDecl>& keys)
    : name(name), prefix(prefix), storage(storage), buffer_size(buffer_size), fields(std::move(fields)) {
  // Each declared key's parts are resolved from field names to indexes, keeping their descending
  // flags. A name that matches no field stops the program, so every key part indexes a field.
  for (const KeyDecl& decl : keys) {
    KeyDef key{decl.name, {}, decl.unique};
    for (const KeyDecl::Part& part : decl.parts) {
      int field = field_index(part.field);
      if (field < 0) {
        std::fprintf(stderr, "host file %s: key %s names no field %s\n", name, decl.name, part.field);
        std::abort();
      }
      key.parts.push_back({field, part.descending});
    }
    this->keys.push_back(std::move(key));
  }
}

// Both lookups ignore case and return the first match, or -1.
int FileSchema::key_index(const std::string& key) const {
  for (size_t i = 0; i < keys.size(); ++i)
    if (strcasecmp(keys[i].name, key.c_str()) == 0) return int(i);
  return -1;
}

int FileSchema::field_index(const std::string& name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (strcasecmp(fields[i].name, name.c_str()) == 0) return int(i);
  return -1;
}

}  // namespace host
