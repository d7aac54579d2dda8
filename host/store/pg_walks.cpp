/*
 * Gives a walk's records one at a time, reading them from the server in batches whose size doubles
 * from kFirstBatch up to kLargestBatch. PgWalk::next hands out the current batch and calls fetch
 * when it runs out. fetch either takes a batch the read cache kept or asks for the rows just past
 * the last one. A ranged walk keeps what it reads for later walks. HeldWalk gives held rows first,
 * group by group, then hands over to its PgWalk through begin_beyond.
 */
#include "host/store/pg_walks.h"

#include "host/store/pg_engine.h"

namespace host {

void PgWalk::begin(const std::vector<FieldValue>& values, int64_t row) {
  // Only a kFrom walk keeps its values, which decide whether the cache's ranges apply. start_
  // holds the key values (none for kFirst), then the row number for kAfter and kAt when ties need
  // it; read_first appends the limit.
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

void PgWalk::begin_beyond(const std::string& first) {
  begin({}, 0);
  start_.add(first);
  may_keep_ = false;
}

bool PgWalk::fetch() {
  // The table's waiting writes go out first, so a batch read from the server includes them.
  if (!store_.send_waiting(schema_)) return false;
  if (!begun_) return fetch_first();
  if (ranged_) {
    if (auto kept = store_.reads().find_continuation(schema_, spec_, batch_.get())) {
      take(*kept);
      return true;
    }
  }
  Params params;
  const PGresult* last = batch_.get();
  // The next query starts just past the batch's last row: its key fields at result column field+1
  // (column 0 is the row number), then that row number when it breaks ties, then the limit.
  int r = PQntuples(last) - 1;
  if (spec_.key >= 0)
    for (const KeyPart& part : schema_.keys[spec_.key].parts)
      params.add(std::string(PQgetvalue(last, r, part.field + 1)));
  if (row_breaks_ties(schema_, spec_.key, kPgSql)) params.add(std::string(PQgetvalue(last, r, 0)));
  // From a first batch of 16, the limits go 32, 64, 128, 256, 512, then 1000 and stay there.
  limit_ = std::min(limit_ * 2, kLargestBatch);
  params.add(int64_t(limit_));
  SharedResult before = std::move(batch_);
  // offset_ counts the run's rows before the new batch: after batches of 16 and 32 it is 48.
  offset_ += PQntuples(before.get());
  batch_ = share_result(store_.connection().run(next_sql_, params).release());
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
    // A batch shorter than its limit was the table's last, so no query is sent past it.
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
  // The walk reports progress only while it reads for the run its pace belongs to. With offset_ 48
  // and read_ 3 it reports 51.
  if (pace_ && pace_->run == run_) pace_->went_through(offset_ + read_);
  ++read_;
  return ReadResult::kFound;
}

void HeldWalk::begin(std::vector<std::pair<int64_t, RowValues>> rows, std::optional<std::string> beyond) {
  rows_ = std::move(rows);
  read_ = 0;
  beyond_from_ = std::move(beyond);
  beyond_begun_ = false;
  group_.reset();
  // Stops any server walk a previous begin started.
  beyond_->stop();
}

void HeldWalk::begin_added(std::vector<std::pair<int64_t, RowValues>> rows, std::string first) {
  begin(std::move(rows), std::nullopt);
  group_ = std::move(first);
}

bool HeldWalk::next_group() {
  LockedTable* table = store_.locked_if_any(schema_);
  if (!table || !table->added().covers(key_, *group_)) {
    // The transaction ended under the walk (the server has every row now), or the rows
    // added are no longer known: the server past the rows given out, the rows waiting
    // sent first.
    beyond_from_ = *group_;
    group_.reset();
    return false;
  }
  // An empty text means no first part was added past this group, so the walk ends here.
  std::string first = table->added().next_first(key_, *group_);
  if (first.empty()) return false;
  rows_ = table->added().group(key_, first);
  read_ = 0;
  group_ = std::move(first);
  return true;
}

ReadResult HeldWalk::next(void* buffer, int64_t& row) {
  // Skips groups without rows until a row is found, the groups end, or next_group hands over to
  // the server.
  while (read_ == rows_.size() && group_ && next_group()) {
  }
  if (read_ < rows_.size()) {
    read_values(schema_, rows_[read_].second, buffer);
    row = rows_[read_++].first;
    return ReadResult::kFound;
  }
  if (!beyond_from_) return ReadResult::kNone;
  if (!beyond_begun_) {
    beyond_->begin_beyond(*beyond_from_);
    beyond_begun_ = true;
    ReadResult first = beyond_->next(buffer, row);
    // An empty first read from the server is noted in the store for this key and first part.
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

}  // namespace host
