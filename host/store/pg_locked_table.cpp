/*
 * Holds in memory the rows of one table that the connection knows, each as the texts of its
 * fields, keyed by row number. For every served key it keeps two multimaps: one from the first
 * part's text to row numbers, and one from all parts joined into one text to row numbers.
 * add_read, put and erase go through index and unindex, so the maps always match rows_. find and
 * walk_from read only what is kept, while the note_ methods record the connection's writes and
 * require set_added to have been called first.
 */
#include "host/store/pg_locked_table.h"

#include <algorithm>
#include <cstdlib>

namespace host {

LockedTable::LockedTable(const FileSchema& schema)
    : schema_(schema), by_first_(schema.keys.size()), by_key_(schema.keys.size()) {
  for (const KeyDef& k : schema.keys) {
    // A key with no parts is never served, and neither is one with a real part. index and unindex
    // then skip its maps, which stay empty.
    bool served = !k.parts.empty();
    for (const KeyPart& part : k.parts) {
      FieldType type = schema.fields[part.field].type;
      if (type == FieldType::kReal || type == FieldType::kSReal) served = false;
    }
    serves_.push_back(served);
  }
}

const std::string& LockedTable::first_part(int key, const RowValues& values) const {
  return values[schema_.keys[key].parts[0].field];
}

std::string LockedTable::whole_key(int key, const RowValues& row) const {
  std::string text;
  for (const KeyPart& part : schema_.keys[key].parts) {
    text += row[part.field];
    // Ending each part with a NUL keeps ("ab","c") and ("a","bc") apart: "ab\0c\0" versus
    // "a\0bc\0".
    text += '\0';  // no value holds one
  }
  return text;
}

namespace {

// Removes only the entry for this row, so other rows sharing the value stay. Nothing happens when
// none matches.
void erase_entry(std::unordered_multimap<std::string, int64_t>& index, const std::string& value, int64_t row) {
  auto [begin, end] = index.equal_range(value);
  for (auto it = begin; it != end; ++it)
    if (it->second == row) {
      index.erase(it);
      return;
    }
}

}  // namespace

void LockedTable::index(int64_t row, const RowValues& values) {
  for (size_t k = 0; k < schema_.keys.size(); ++k) {
    if (!serves_[k]) continue;
    by_first_[k].emplace(first_part(int(k), values), row);
    by_key_[k].emplace(whole_key(int(k), values), row);
  }
}

void LockedTable::unindex(int64_t row, const RowValues& values) {
  for (size_t k = 0; k < schema_.keys.size(); ++k) {
    if (!serves_[k]) continue;
    erase_entry(by_first_[k], first_part(int(k), values), row);
    erase_entry(by_key_[k], whole_key(int(k), values), row);
  }
}

void LockedTable::add_read(int64_t row, RowValues values) {
  // A row kept already, read earlier or written since, wins over this read.
  if (rows_.count(row)) return;
  index(row, values);
  rows_.emplace(row, std::move(values));
}

void LockedTable::put(int64_t row, RowValues values) {
  // Unindexing the old values first keeps their texts from still pointing at the row. emplace
  // would also leave the old values in place.
  erase(row);
  index(row, values);
  rows_.emplace(row, std::move(values));
}

void LockedTable::erase(int64_t row) {
  auto it = rows_.find(row);
  if (it == rows_.end()) return;
  unindex(row, it->second);
  rows_.erase(it);
}

void LockedTable::clear() {
  rows_.clear();
  for (auto& index : by_first_) index.clear();
  for (auto& index : by_key_) index.clear();
  ranges_.clear();
  waiting.clear();
  // Emptying counts as a write, and an empty table is wholly known.
  if (added_) added_->emptied();
  written_ = true;
  whole_ = true;
}

const RowValues* LockedTable::find_row(int64_t row) const {
  auto it = rows_.find(row);
  return it == rows_.end() ? nullptr : &it->second;
}

int64_t LockedTable::find(int key, const std::vector<std::string>& values) const {
  std::string text;
  // This builds the same text as whole_key, so values must give every part. Fewer parts can match
  // no row.
  for (const std::string& v : values) {
    text += v;
    text += '\0';
  }
  int64_t found = -1;
  auto [begin, end] = by_key_[key].equal_range(text);
  // A non-unique key may match several rows, and the smallest row number wins: rows 7 and 3 give
  // 3.
  for (auto it = begin; it != end; ++it)
    if (found < 0 || it->second < found) found = it->second;
  return found;
}

int LockedTable::compare(int key, const RowValues& row, const std::vector<std::string>& values) const {
  const KeyDef& k = schema_.keys[key];
  for (size_t i = 0; i < k.parts.size() && i < values.size(); ++i) {
    int c = compare_field_values(schema_.fields[k.parts[i].field], row[k.parts[i].field], values[i]);
    if (c != 0) return k.parts[i].descending ? -c : c;
  }
  return 0;
}

std::vector<int64_t> LockedTable::walk_from(int key, const std::vector<std::string>& values) const {
  std::vector<int64_t> rows;
  auto take = [&](int64_t row, const RowValues& v) {
    if (compare(key, v, values) >= 0) rows.push_back(row);
  };
  // values must not be empty. Only rows with the same first part are candidates, and take drops
  // those before values on later parts.
  auto [begin, end] = by_first_[key].equal_range(values[0]);
  for (auto it = begin; it != end; ++it) take(it->second, rows_.at(it->second));
  const KeyDef& k = schema_.keys[key];
  std::sort(rows.begin(), rows.end(), [&](int64_t a, int64_t b) {
    const RowValues& x = rows_.at(a);
    const RowValues& y = rows_.at(b);
    for (const KeyPart& part : k.parts) {
      int c = compare_field_values(schema_.fields[part.field], x[part.field], y[part.field]);
      if (c != 0) return part.descending ? c > 0 : c < 0;
    }
    return a < b;
  });
  return rows;
}

bool LockedTable::server_ends_before(int key, const std::string& first, bool inclusive) const {
  auto it = nothing_after_.find(key);
  if (it == nothing_after_.end()) return false;
  // compare stops at the one value given, so the probe's other empty fields are never looked at.
  RowValues probe(schema_.fields.size());
  probe[schema_.keys[key].parts[0].field] = first;
  int c = compare(key, probe, {it->second});
  return inclusive ? c >= 0 : c > 0;
}

void LockedTable::raise_bounds(const RowValues& values) {
  for (auto& [key, bound] : bounds_) {
    // strtoll reads the first part's text as a whole number. Only the first part counts, as bounds
    // are for one-part keys.
    int64_t value = std::strtoll(values[schema_.keys[key].parts[0].field].c_str(), nullptr, 10);
    bound = std::max(bound, value);
  }
}

bool LockedTable::above_bounds(const RowValues& values) const {
  for (const auto& [key, bound] : bounds_)
    if (std::strtoll(values[schema_.keys[key].parts[0].field].c_str(), nullptr, 10) <= bound) return false;
  return true;
}

bool LockedTable::same_unique_keys(const RowValues& a, const RowValues& b) const {
  for (const KeyDef& k : schema_.keys) {
    if (!k.unique) continue;
    for (const KeyPart& part : k.parts)
      if (a[part.field] != b[part.field]) return false;
  }
  return true;
}

void LockedTable::kept_write(int64_t row, const RowValues& values) {
  raise_bounds(values);
  // Bounds rise in any case, but rows are kept only once lookups were set up.
  if (viewed) put(row, values);
}

void LockedTable::note_add(int64_t row, const RowValues& values) {
  written_ = true;
  kept_write(row, values);
  added_->added(row, values);
}

void LockedTable::note_insert(int64_t row, const RowValues& values) {
  written_ = true;
  // The server gains a row, so a belief that nothing lies past some first part may no longer hold.
  forget_server_end();
  kept_write(row, values);
  added_->inserted_elsewhere(values);
}

void LockedTable::note_rewrite(int64_t row, const RowValues& values) {
  written_ = true;
  kept_write(row, values);
  added_->rewritten(row, values);
}

void LockedTable::note_erase(int64_t row) {
  written_ = true;
  erase(row);
  added_->erased(row);
}

}  // namespace host
