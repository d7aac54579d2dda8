/*
 * Remembers the rows added in this session, in row order, with each key's first-part values, so
 * that a walk along a key past the server's last first value can be served from memory. A KeyState
 * keeps its first values in the order added and stays known only while they do not decrease and no
 * change elsewhere crosses server_last. group() and next_first() dereference the key's state
 * unchecked. A row added out of order, the row cap, or every key losing its order drops everything
 * through forget_all().
 */
#include "host/store/pg_added_rows.h"

#include <algorithm>
#include <cstdlib>

namespace host {
namespace {

// Rows kept at most: past this many, walks among added rows go to the server, and memory
// stays bounded on a very large import.
constexpr size_t kMostRowsKept = 100000;

// strtoll gives 0 for text that is not a number.
int64_t number_of(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

int compare_field_values(const FieldDef& f, const std::string& a, const std::string& b) {
  if (f.type == FieldType::kText) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0;
  }
  // Other types compare as integers, so "10" sorts after "9".
  int64_t x = number_of(a), y = number_of(b);
  return x < y ? -1 : x > y;
}

AddedRows::AddedRows(const FileSchema& schema, std::vector<std::pair<int, int64_t>> last) : schema_(schema) {
  for (const auto& [key, server_last] : last) keys_.push_back(KeyState{key, server_last});
}

int64_t AddedRows::first_of(const KeyState& k, const RowValues& values) const {
  return number_of(values[schema_.keys[k.key].parts[0].field]);
}

const AddedRows::KeyState* AddedRows::state(int key) const {
  for (const KeyState& k : keys_)
    if (k.key == key) return &k;
  return nullptr;
}

bool AddedRows::covers(int key, const std::string& first) const {
  const KeyState* k = state(key);
  // With server_last 100, first "101" is covered and "100" is not.
  return k && k->known && number_of(first) > k->server_last;
}

std::vector<std::pair<int64_t, RowValues>> AddedRows::group(int key, const std::string& first) const {
  const KeyState& k = *state(key);
  // firsts is sorted only while the key is known; its indexes match rows_, values_ and erased_.
  auto [begin, end] = std::equal_range(k.firsts.begin(), k.firsts.end(), number_of(first));
  std::vector<size_t> picked;
  for (auto it = begin; it != end; ++it) {
    size_t i = size_t(it - k.firsts.begin());
    // An erased row keeps its slot so the indexes stay aligned, but it is left out here.
    if (!erased_[i]) picked.push_back(i);
  }
  // Among equal first parts, the key's other parts, then the order added (row order).
  const auto& parts = schema_.keys[key].parts;
  // A stable sort keeps the order added among rows whose key parts are all equal.
  std::stable_sort(picked.begin(), picked.end(), [&](size_t a, size_t b) {
    for (size_t p = 1; p < parts.size(); ++p) {
      const FieldDef& f = schema_.fields[parts[p].field];
      int c = compare_field_values(f, values_[a][parts[p].field], values_[b][parts[p].field]);
      if (c != 0) return parts[p].descending ? c > 0 : c < 0;
    }
    return false;
  });
  std::vector<std::pair<int64_t, RowValues>> rows;
  rows.reserve(picked.size());
  for (size_t i : picked) rows.emplace_back(rows_[i], values_[i]);
  return rows;
}

std::string AddedRows::next_first(int key, const std::string& first) const {
  const KeyState& k = *state(key);
  auto it = std::upper_bound(k.firsts.begin(), k.firsts.end(), number_of(first));
  // An empty string means no larger first value is kept.
  return it == k.firsts.end() ? std::string() : std::to_string(*it);
}

std::optional<int64_t> AddedRows::server_last(int key) const {
  const KeyState* k = state(key);
  if (!k) return std::nullopt;
  return k->server_last;
}

void AddedRows::added(int64_t row, const RowValues& values) {
  if (keys_.empty()) return;
  // index_of binary-searches rows_, so rows must come in increasing number; a lower or equal
  // number, or the cap, drops everything.
  if (rows_.size() >= kMostRowsKept || (!rows_.empty() && row <= rows_.back())) return forget_all();
  bool any_known = false;
  for (KeyState& k : keys_) {
    int64_t first = first_of(k, values);
    // A smaller first value breaks the sorted order, so this key stops being known, while the row
    // is still kept for the other keys.
    if (!k.firsts.empty() && first < k.firsts.back()) k.known = false;
    k.firsts.push_back(first);
    any_known = any_known || k.known;
  }
  if (!any_known) return forget_all();
  rows_.push_back(row);
  values_.push_back(values);
  erased_.push_back(false);
}

void AddedRows::inserted_elsewhere(const RowValues& values) {
  for (KeyState& k : keys_)
    if (first_of(k, values) > k.server_last) k.known = false;
}

int64_t AddedRows::index_of(int64_t row) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row);
  return it != rows_.end() && *it == row ? int64_t(it - rows_.begin()) : -1;
}

void AddedRows::rewritten(int64_t row, const RowValues& values) {
  int64_t i = index_of(row);
  for (KeyState& k : keys_) {
    // A row moved along the key, or moved past the server's last: the order kept no
    // longer holds.
    int64_t first = first_of(k, values);
    // A row that is not kept but moves past server_last enters the range served from memory
    // without being in it.
    if (i < 0 ? first > k.server_last : first != k.firsts[size_t(i)]) k.known = false;
  }
  if (i >= 0) values_[size_t(i)] = values;
}

void AddedRows::erased(int64_t row) {
  int64_t i = index_of(row);
  if (i >= 0) erased_[size_t(i)] = true;
}

void AddedRows::emptied() {
  rows_.clear();
  values_.clear();
  erased_.clear();
  // With INT64_MIN as the server's last, every first value lies past it.
  for (KeyState& k : keys_) k = KeyState{k.key, INT64_MIN};
}

void AddedRows::forget_all() {
  // Clearing keys_ makes added() return at once from now on and covers() false for every key, for
  // the rest of this object's life.
  keys_.clear();
  rows_.clear();
  values_.clear();
  erased_.clear();
}

}  // namespace host
