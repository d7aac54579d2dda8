#include "host/store/pg_locked_table.h"

#include <algorithm>
#include <cstdlib>

namespace host {

LockedTable::LockedTable(const FileSchema& schema) : schema_(schema), by_first_(schema.keys.size()) {
  for (const KeyDef& k : schema.keys) {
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

void LockedTable::index(int64_t row, const RowValues& values) {
  for (size_t k = 0; k < schema_.keys.size(); ++k)
    if (serves_[k]) by_first_[k].emplace(first_part(int(k), values), row);
}

void LockedTable::unindex(int64_t row, const RowValues& values) {
  for (size_t k = 0; k < schema_.keys.size(); ++k) {
    if (!serves_[k]) continue;
    auto [begin, end] = by_first_[k].equal_range(first_part(int(k), values));
    for (auto it = begin; it != end; ++it)
      if (it->second == row) {
        by_first_[k].erase(it);
        break;
      }
  }
}

void LockedTable::add_read(int64_t row, RowValues values) {
  if (rows_.count(row)) return;
  index(row, values);
  rows_.emplace(row, std::move(values));
}

void LockedTable::put(int64_t row, RowValues values) {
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
  ranges_.clear();
  unsent_.clear();
  whole_ = true;
}

const RowValues* LockedTable::find_row(int64_t row) const {
  auto it = rows_.find(row);
  return it == rows_.end() ? nullptr : &it->second;
}

int64_t LockedTable::find(int key, const std::vector<std::string>& values) const {
  const KeyDef& k = schema_.keys[key];
  int64_t found = -1;
  auto [begin, end] = by_first_[key].equal_range(values[0]);
  for (auto it = begin; it != end; ++it) {
    const RowValues& row = rows_.at(it->second);
    bool same = true;
    for (size_t i = 1; i < k.parts.size() && i < values.size() && same; ++i)
      same = row[k.parts[i].field] == values[i];
    if (same && (found < 0 || it->second < found)) found = it->second;
  }
  return found;
}

RowValues* LockedTable::unsent_row(int64_t row) {
  for (auto& [number, values] : unsent_)
    if (number == row) return &values;
  return nullptr;
}

void LockedTable::raise_bounds(const RowValues& values) {
  for (auto& [key, bound] : bounds_) {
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
  if (viewed) put(row, values);
}

}  // namespace host
