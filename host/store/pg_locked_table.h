// What a PostgreSQL connection holding the head office's write lock knows of one table,
// so that the import's lookups and writes do not each cost a round trip.
//
// While the lock is held nobody else writes: the table on the server changes only by
// this connection's own writes. A LockedTable keeps rows read from the server (the whole
// table when it is small, or every row whose key begins with one value) together with
// the rows the connection wrote since, so that a lookup by key inside what it holds is
// answered without asking the server. It also holds the table's writes that wait to be
// sent (pg_waiting_writes.h).
//
// A row is kept as the texts of its field values, as the server takes and gives them
// (texts in UTF-8 without trailing blanks, numbers in decimal): two values are equal
// exactly when their texts are, as the server compares them (texts byte by byte, whole
// numbers by value).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/store/pg_added_rows.h"
#include "host/store/pg_waiting_writes.h"
#include "host/store/schema.h"

namespace host {

class LockedTable {
 public:
  explicit LockedTable(const FileSchema& schema);

  // Keys whose lookups can be answered here: none of their parts is a real number
  // (whose text the server may write differently).
  bool serves(int key) const { return serves_[key]; }

  // Rows known: true once the whole table, or every row whose key `key` begins with
  // `first`, was read (and every write since kept).
  bool whole() const { return whole_; }
  void set_whole() { whole_ = true; }
  bool holds(int key, const std::string& first) const { return whole_ || ranges_.count({key, first}) > 0; }
  void set_holds(int key, const std::string& first) { ranges_.insert({key, first}); }

  // A row as read from the server; a copy written by the connection since stays.
  void add_read(int64_t row, RowValues values);
  // A row the connection added or rewrote.
  void put(int64_t row, RowValues values);
  void erase(int64_t row);
  // Every row is gone (the table was emptied): the whole table is known.
  void clear();

  const RowValues* find_row(int64_t row) const;
  // The first row, in row order, whose key `key` has the values given (one per part);
  // -1 when none. Only meaningful where holds() says the rows are known.
  int64_t find(int key, const std::vector<std::string>& values) const;

  // The rows whose first part of `key` equals values[0] that a forward walk on `key`
  // from `values` (one per part) reads, in the key's order then row order.
  std::vector<int64_t> walk_from(int key, const std::vector<std::string>& values) const;
  // True when a forward walk on `key` from `values` (one per part) reads `row`'s values,
  // given that they have the same first part.
  bool at_or_after(int key, const RowValues& row, const std::vector<std::string>& values) const {
    return compare(key, row, values) >= 0;
  }
  // The writes that wait to be sent to the server.
  WaitingWrites waiting;

  // The unique keys' upper bounds: every value of unique key `key` in the table is at
  // most bound(key), so that a larger value added cannot clash. Only for unique keys of
  // one whole-number part.
  bool bounded(int key) const { return bounds_.count(key) > 0; }
  int64_t bound(int key) const { return bounds_.at(key); }
  void set_bound(int key, int64_t value) { bounds_[key] = value; }
  void raise_bounds(const RowValues& values);
  // True when each bounded key's value of the row is above its bound.
  bool above_bounds(const RowValues& values) const;
  // True when the unique keys have the same values in both rows.
  bool same_unique_keys(const RowValues& a, const RowValues& b) const;
  // The connection's writes, waiting or sent: the unique bounds, the rows kept for
  // lookups and the rows added past the server's last follow each of them.
  // An add that waits, with its row number taken beforehand.
  void note_add(int64_t row, const RowValues& values);
  // An add the server took at once (it had to check it).
  void note_insert(int64_t row, const RowValues& values);
  void note_rewrite(int64_t row, const RowValues& values);
  void note_erase(int64_t row);
  // True once the connection wrote to the table (since it was set up under the lock).
  bool written() const { return written_; }

  // The server holds no row whose first part of `key` comes after `first` in the key's
  // order (a walk past it found none); forgotten when rows are sent.
  void set_nothing_after(int key, const std::string& first) { nothing_after_[key] = first; }
  // True when the server holds no row whose first part comes after `first`, or is it.
  bool server_ends_before(int key, const std::string& first, bool inclusive) const;
  void forget_server_end() { nothing_after_.clear(); }

  // The rows added past the server's last ones; set up with the table.
  const AddedRows& added() const { return *added_; }
  void set_added(AddedRows rows) { added_.emplace(std::move(rows)); }

  // When lookups were set up (viewed), the server held no row whose first part of `key`
  // (a whole number in ascending order) is above `last`, and every row written since is
  // kept: a range above it is known without reading it.
  void set_viewed_end(int key, int64_t last) { viewed_end_[key] = last; }
  bool above_viewed_end(int key, const std::string& first) const {
    auto it = viewed_end_.find(key);
    return it != viewed_end_.end() && std::strtoll(first.c_str(), nullptr, 10) > it->second;
  }

  // Ranges too large to keep: their lookups go to the server.
  std::set<std::pair<int, std::string>> too_large;

  // Writes may wait to be sent: the table has no trigger or constraint of its own that
  // could refuse a row, and each unique key has a bound (a row added waits when its
  // unique values are above the bounds; a row rewritten when they stay as they were).
  bool writes_wait = false;
  // Lookups may be answered here (the view was set up after the table's waiting adds
  // were sent, so that the rows read and the rows kept add up to the table).
  bool viewed = false;

 private:
  const std::string& first_part(int key, const RowValues& values) const;
  // A row against key values (as many parts as given), in the key's order: below 0 when
  // the row comes first.
  int compare(int key, const RowValues& row, const std::vector<std::string>& values) const;
  void index(int64_t row, const RowValues& values);
  // A written row: the bounds follow it, and so do the rows kept for lookups.
  void kept_write(int64_t row, const RowValues& values);
  void unindex(int64_t row, const RowValues& values);

  const FileSchema& schema_;
  std::vector<bool> serves_;
  std::unordered_map<int64_t, RowValues> rows_;
  // The key's values of a row (or of a lookup) as one text.
  std::string whole_key(int key, const RowValues& row) const;
  // By key, the rows whose first part has a value, and those whose every part has.
  std::vector<std::unordered_multimap<std::string, int64_t>> by_first_;
  std::vector<std::unordered_multimap<std::string, int64_t>> by_key_;
  std::set<std::pair<int, std::string>> ranges_;
  bool whole_ = false;
  std::map<int, int64_t> bounds_;
  std::map<int, std::string> nothing_after_;
  std::map<int, int64_t> viewed_end_;
  std::optional<AddedRows> added_;
  bool written_ = false;
};

}  // namespace host
