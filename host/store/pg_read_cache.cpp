#include "host/store/pg_read_cache.h"

#include <algorithm>
#include <cstdlib>

namespace host {
namespace {

// Past this many kept results the connection starts again with none: a long run over
// years of sales keeps its memory flat.
constexpr size_t kMaxResults = 100000;
// Batches kept for one key and direction.
constexpr size_t kRangesKept = 16;

bool is_whole_number(FieldType type) {
  return type != FieldType::kText && type != FieldType::kReal && type != FieldType::kSReal;
}

std::vector<int64_t> numbers_of(const std::vector<FieldValue>& values) {
  std::vector<int64_t> out;
  for (const FieldValue& v : values) out.push_back(v.number);
  return out;
}

}  // namespace

SharedResult share_result(PGresult* res) { return SharedResult(res, PQclear); }

bool ranges_apply(const FileSchema& schema, const WalkSpec& spec, const std::vector<FieldValue>& values) {
  if (spec.key < 0) return false;
  const KeyDef& key = schema.keys[spec.key];
  if (!values.empty() && values.size() != key.parts.size()) return false;
  for (const KeyPart& part : key.parts)
    if (!is_whole_number(schema.fields[part.field].type)) return false;
  for (const FieldValue& v : values)
    if (v.is_text) return false;
  return true;
}

SharedResult PgReadCache::find(const FileSchema& schema, const std::string& statement) const {
  auto table = tables_.find(&schema);
  if (table == tables_.end()) return nullptr;
  auto it = table->second.results.find(statement);
  return it == table->second.results.end() ? nullptr : it->second;
}

void PgReadCache::keep(const FileSchema& schema, const std::string& statement, SharedResult res) {
  if (results_kept_ >= kMaxResults) {
    for (auto& [unused, reads] : tables_) reads.results.clear();
    results_kept_ = 0;
  }
  if (tables_[&schema].results.emplace(statement, std::move(res)).second) ++results_kept_;
}

PgReadCache::Ranges* PgReadCache::ranges_of(const FileSchema& schema, const WalkSpec& spec) {
  auto table = tables_.find(&schema);
  if (table == tables_.end()) return nullptr;
  auto it = table->second.ranges.find(spec.key * 2 + (spec.backward ? 1 : 0));
  return it == table->second.ranges.end() ? nullptr : &it->second;
}

int PgReadCache::compare(const FileSchema& schema, const WalkSpec& spec, const std::vector<int64_t>& a,
                         const std::vector<int64_t>& b) const {
  const KeyDef& key = schema.keys[spec.key];
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    int order = a[i] < b[i] ? -1 : 1;
    return key.parts[i].descending != spec.backward ? -order : order;
  }
  return 0;
}

std::vector<int64_t> PgReadCache::row_key(const FileSchema& schema, const WalkSpec& spec, const PGresult* rows,
                                          int r) const {
  std::vector<int64_t> out;
  for (const KeyPart& part : schema.keys[spec.key].parts)
    out.push_back(std::strtoll(PQgetvalue(rows, r, part.field + 1), nullptr, 10));
  return out;
}

int PgReadCache::start_in(const FileSchema& schema, const WalkSpec& spec, const Range& range,
                          const std::vector<int64_t>& from) const {
  // The walk's records must be a part of the batch's: it starts at or after the batch.
  if (!range.from.empty() && (from.empty() || compare(schema, spec, from, range.from) < (range.after ? 1 : 0)))
    return -1;
  const PGresult* rows = range.batch.rows.get();
  int n = PQntuples(rows), low = 0, high = n;
  // The first row whose key is not before `from` (the rows are in the walk's order).
  while (!from.empty() && low < high) {
    int middle = (low + high) / 2;
    if (compare(schema, spec, row_key(schema, spec, rows, middle), from) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  // Past the batch's last row, unless the batch reaches the end of the table.
  if (low == n && n == range.batch.limit) return -1;
  return low;
}

std::optional<PgReadCache::Batch> PgReadCache::find_range(const FileSchema& schema, const WalkSpec& spec,
                                                          const std::vector<FieldValue>& values) {
  Ranges* ranges = ranges_of(schema, spec);
  if (!ranges) return std::nullopt;
  std::vector<int64_t> from = numbers_of(values);
  for (Range& range : *ranges) {
    int first = start_in(schema, spec, range, from);
    if (first < 0) continue;
    ++range.hits;
    return Batch{range.batch.rows, first, range.batch.limit, range.batch.run, range.batch.offset};
  }
  return std::nullopt;
}

PgReadCache::Pace& PgReadCache::pace_of(const FileSchema& schema, const WalkSpec& spec) {
  return paces_[{&schema, spec.key * 2 + (spec.backward ? 1 : 0)}];
}

const PgReadCache::Pace& PgReadCache::pace_of(const FileSchema& schema, const WalkSpec& spec) const {
  static const Pace kNone;
  auto it = paces_.find({&schema, spec.key * 2 + (spec.backward ? 1 : 0)});
  return it == paces_.end() ? kNone : it->second;
}

PgReadCache::Batch PgReadCache::first_batch(const FileSchema& schema, const WalkSpec& spec,
                                            const std::vector<FieldValue>& values, int smallest, int largest) {
  Pace& pace = pace_of(schema, spec);
  Ranges* ranges = ranges_of(schema, spec);
  // The walks went through the run to the last row read and go on past it: a larger
  // batch in the same run.
  bool read_through = pace.run != 0 && pace.reached == pace.read - 1;
  if (read_through && ranges && !ranges->empty() && !values.empty()) {
    const Range& range = ranges->front();
    const PGresult* rows = range.batch.rows.get();
    int n = PQntuples(rows);
    if (n > 0 && range.batch.run == pace.run &&
        compare(schema, spec, numbers_of(values), row_key(schema, spec, rows, n - 1)) >= 0)
      return Batch{nullptr, 0, std::min(range.batch.limit * 2, largest), pace.run, pace.read};
  }
  // A walk that starts just before a batch of the current run (the tickets of a day's
  // second register come between those of its first, walked before): the few rows up to
  // that batch are read, and the walks after it go on in it. The run, and the pace of
  // the runs, stay as they were.
  if (ranges && !values.empty() && starts_just_before(schema, spec, *ranges, numbers_of(values), smallest))
    return Batch{nullptr, 0, smallest, 0, 0};
  // The walk jumps: a new run, asking at once for a little more rows than the last one
  // went through. The rows of a day need not follow each other in the key (other days'
  // rows may come between), so the whole stretch the walks went over counts, up to three
  // times the rows they read: a run that found the next days in one large batch is not
  // taken for one that needed all of it.
  int64_t needed = std::min(pace.reached + 1, 3 * pace.used);
  int size = int(std::clamp<int64_t>(needed + needed / 16 + 8, smallest, largest));
  pace = Pace{};
  pace.run = ++runs_;
  return Batch{nullptr, 0, size, pace.run, 0};
}

bool PgReadCache::starts_just_before(const FileSchema& schema, const WalkSpec& spec, const Ranges& ranges,
                                     const std::vector<int64_t>& from, int distance) const {
  if (schema.keys[spec.key].parts.size() != 1) return false;
  int run = pace_of(schema, spec).run;
  for (const Range& range : ranges) {
    if (range.from.empty() || range.after || range.batch.run != run) continue;
    // How far the batch's start is past the walk's, in the walk's direction.
    int64_t gap = range.from[0] - from[0];
    if (schema.keys[spec.key].parts[0].descending != spec.backward) gap = -gap;
    if (gap > 0 && gap <= distance) return true;
  }
  return false;
}

void PgReadCache::count_read(const FileSchema& schema, const WalkSpec& spec, const Batch& batch) {
  Pace& pace = pace_of(schema, spec);
  if (batch.run == pace.run) pace.read = std::max(pace.read, batch.offset + PQntuples(batch.rows.get()));
}

void PgReadCache::keep_range(const FileSchema& schema, const WalkSpec& spec, const std::vector<FieldValue>& values,
                             Batch batch) {
  count_read(schema, spec, batch);
  Ranges& ranges = tables_[&schema].ranges[spec.key * 2 + (spec.backward ? 1 : 0)];
  ranges.insert(ranges.begin(), Range{numbers_of(values), false, 0, std::move(batch), 0});
  if (ranges.size() > kRangesKept) ranges.pop_back();
}

void PgReadCache::keep_continuation(const FileSchema& schema, const WalkSpec& spec, const PGresult* before,
                                    Batch batch) {
  int last = PQntuples(before) - 1;
  if (last < 0) return;
  count_read(schema, spec, batch);
  Ranges& ranges = tables_[&schema].ranges[spec.key * 2 + (spec.backward ? 1 : 0)];
  int hits = ranges.empty() ? 0 : ranges.front().hits;  // the walk goes on: so does its pace
  int64_t after_row = std::strtoll(PQgetvalue(before, last, 0), nullptr, 10);
  ranges.insert(ranges.begin(), Range{row_key(schema, spec, before, last), true, after_row, std::move(batch), hits});
  if (ranges.size() > kRangesKept) ranges.pop_back();
}

std::optional<PgReadCache::Batch> PgReadCache::find_continuation(const FileSchema& schema, const WalkSpec& spec,
                                                                 const PGresult* before) {
  Ranges* ranges = ranges_of(schema, spec);
  int last = PQntuples(before) - 1;
  if (!ranges || last < 0) return std::nullopt;
  int64_t after_row = std::strtoll(PQgetvalue(before, last, 0), nullptr, 10);
  std::vector<int64_t> after = row_key(schema, spec, before, last);
  for (Range& range : *ranges) {
    if (!range.after || range.after_row != after_row || range.from != after) continue;
    ++range.hits;
    return range.batch;
  }
  return std::nullopt;
}

void PgReadCache::forget(const FileSchema& schema) {
  auto table = tables_.find(&schema);
  if (table == tables_.end()) return;
  results_kept_ -= table->second.results.size();
  tables_.erase(table);
}

void PgReadCache::forget_all() {
  tables_.clear();
  results_kept_ = 0;
}

}  // namespace host
