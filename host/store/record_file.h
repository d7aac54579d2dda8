// A host record file over one table of the record store, with the host's record semantics.
//
// Every operation works on the file's global record buffer and leaves the runtime's
// error state set: 0 on success, 33 when no record is available (end of a walk, or no
// current record), 35 when a get finds nothing, 37 when the file is not open, 40 for a
// duplicate unique key, 32 for a lock held too long by another process.
//
// A walk (set, then next or previous) keeps one walk of the record store going while the
// table is not written; after a write it begins again just after the last record read
// (its key values and row), so walks stay fast and still see every write.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/store/record_store.h"
#include "host/store/schema.h"

namespace host {

class RecordFile;

// A key of a file: `EV_K_DATE_MAG` is key "K_DATE_MAG" of `ENTVTE`.
class Key {
 public:
  // The key `name` of `file` ("K_DATE_MAG"); a name that is no key of the file stops
  // the program at its start (a fault of the declarations).
  Key(RecordFile& file, const char* name);
  RecordFile& file() const { return *file_; }
  int index() const { return index_; }
  const KeyDef& def() const;

 private:
  RecordFile* file_;
  int index_;
};

// A remembered record: its position in the table and its key values at the time.
struct Position {
  int64_t rowid = 0;
  std::vector<FieldValue> key_values;
  int key = -1;
};

class RecordFile {
 public:
  RecordFile(const FileSchema& schema, void* buffer);
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const FileSchema& schema() const { return schema_; }
  const char* name() const { return schema_.name; }
  void* buffer() const { return buffer_; }

  // The host data library's use counter of this file (opened at 0 -> 1, closed at 1 -> 0);
  // only use_file and release_file (data_library.h) move it.
  int uses() const { return uses_; }

  // Opens the file, creating its table and keys when missing.
  void open();
  void close();
  bool is_open() const { return open_; }

  // Blanks texts and zeroes every other field of the record buffer.
  void clear();

  // Positions before the first record in `key` order.
  void set(const Key& key);
  // Positions before the first record in record order (no key).
  void set();
  // Positions before the first record whose key is not below the buffer's key fields.
  void set_from(const Key& key);
  void next();
  void previous();

  // Fetches the first record (in record order) whose key fields equal the buffer's.
  void get(const Key& key);
  void add();
  // Rewrites / deletes the current record (the last one read, got or added).
  void put();
  void del();

  int64_t records();
  // Bytes of one record in the host's layout, and of the whole file.
  int record_bytes() const { return schema_.record_bytes(); }
  int64_t bytes();

  Position position(const Key& key) const;
  // Positions so that the next read returns the remembered record, then its followers.
  void reset(const Key& key, const Position& pos);
  // Fetches the remembered record again.
  void reget(const Position& pos);

  // A run of many writes: grouped in one database transaction until flush.
  void stream();
  void flush();
  // Driver options ("QUICKSCAN=on"/"off"): accepted; the walk statements read ahead anyway.
  void send(std::string_view option);
  // Erases every record of the file.
  void remove();

  // Key values of the buffer for `key`.
  std::vector<FieldValue> key_values(int key) const;
  // One field of the buffer as a value, and set from one.
  FieldValue field_value(int field) const;
  void set_field_value(int field, const FieldValue& value);

  // Creates the table and its indexes when missing (init, and open).
  bool create_storage();

  static const std::vector<RecordFile*>& all();
  static RecordFile* find(std::string_view name);
  // Forgets every walk and current record (the record store is closing).
  static void forget_store();

 private:
  friend bool use_file(RecordFile& file);
  friend bool release_file(RecordFile& file);
  int uses_ = 0;

  bool check_open();
  // The record a get read becomes the current one; nothing found is 35.
  void take_record(ReadResult result, int64_t row);
  bool begin_walk(bool backward);
  void step_walk(bool backward);
  void stop_walk();
  // The walk's key values of the record just read: where it goes on from.
  void remember_walk_position();

  const FileSchema& schema_;
  void* buffer_;
  bool open_ = false;

  // The walk.
  int walk_key_ = -1;  // -1: record order
  WalkStart start_ = WalkStart::kFirst;
  bool started_ = false;  // set since the file opened
  std::vector<FieldValue> start_values_;
  int64_t start_rowid_ = 0;
  RecordWalk* walk_ = nullptr;
  bool walk_backward_ = false;
  uint64_t walk_generation_ = 0;
  bool walk_done_ = false;

  int64_t current_rowid_ = 0;  // the current record, 0 when none

  // This file's write generation in the open store.
  uint64_t& generation();
  uint64_t* generation_ = nullptr;
};

}  // namespace host
