// The walks of the PostgreSQL engine. A PgWalk reads its records from the server in
// batches (keyset pagination: each batch begins just after the last record of the one
// before), starting inside a batch kept by the store's read cache when it can. A
// HeldWalk gives the rows the store holds under the write lock from memory, and goes on
// to the server only past them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/store/pg_read_cache.h"
#include "host/store/pg_values.h"
#include "host/store/record_store.h"

namespace host {

class PgStore;

// The first batch of a walk is small (a walk is often begun for a record or two), each
// next one twice as large, up to this many records a round trip.
inline constexpr int kFirstBatch = 16;
inline constexpr int kLargestBatch = 1000;

// A walk: its records come in batches, each query begun just after the last record of
// the batch before.
class PgWalk : public RecordWalk {
 public:
  PgWalk(PgStore& store, const FileSchema& schema, const WalkSpec& spec, std::string first_sql, std::string next_sql)
      : store_(store), schema_(schema), spec_(spec), first_sql_(std::move(first_sql)), next_sql_(std::move(next_sql)) {}
  void begin(const std::vector<FieldValue>& values, int64_t row);
  // Begins the walk after the rows held by a HeldWalk: from the first record whose key
  // begins past `first`.
  void begin_beyond(const std::string& first);
  ReadResult next(void* buffer, int64_t& row) override;
  void stop() override {
    batch_.reset();
    ended_ = true;
  }

 private:
  // The first batch, or the one after the last record read; false when it failed.
  bool fetch();
  bool fetch_first();
  SharedResult read_first();
  // Goes on in a kept batch, or in the one about to be read.
  void take(const PgReadCache::Batch& batch);

  PgStore& store_;
  const FileSchema& schema_;
  WalkSpec spec_;
  std::string first_sql_, next_sql_;
  std::vector<FieldValue> values_;  // the key values the walk starts from
  Params start_;                    // the parameters of the first batch
  SharedResult batch_;              // nothing before the first batch
  int read_ = 0;                    // records of the batch given out
  int limit_ = 0;                   // records asked for in the batch
  // The run of walks the batch was read for (a kept batch's, when the walk is ranged),
  // and the rows of the run before the batch; reading a row tells the run how far it got.
  PgReadCache::Pace* pace_ = nullptr;
  int run_ = 0;
  int64_t offset_ = 0;
  bool begun_ = false;
  bool ended_ = false;    // the last batch was read, or the walk was stopped
  bool ranged_ = false;   // its batches are kept for the walks after it
  bool may_keep_ = true;  // false: a walk beyond held rows, whose start is no key
};

// A forward walk inside a host transaction that begins among the rows the connection
// holds of the table (every row whose key's first part, a whole number, has the walk's
// first value): those rows come from memory, in the key's order, and the walk goes on
// to the server only past them.
class HeldWalk : public RecordWalk {
 public:
  HeldWalk(PgStore& store, const FileSchema& schema, int key, std::unique_ptr<PgWalk> beyond)
      : store_(store), schema_(schema), key_(key), beyond_(std::move(beyond)) {}
  // `rows`: the held rows of the walk, in order; `beyond`: the first part's value past
  // which the server is asked, nothing when it is known to hold nothing there.
  void begin(std::vector<std::pair<int64_t, RowValues>> rows, std::optional<std::string> beyond);
  // A walk among the rows added past the server's last ones: after `rows` (those of
  // first part `first`), the rows of the next first parts added, to the last.
  void begin_added(std::vector<std::pair<int64_t, RowValues>> rows, std::string first);
  ReadResult next(void* buffer, int64_t& row) override;
  void stop() override;

 private:
  // The rows of the next first part added; false at their end, or when they are no
  // longer known (the server is then asked past the rows given out).
  bool next_group();

  PgStore& store_;
  const FileSchema& schema_;
  int key_;
  std::unique_ptr<PgWalk> beyond_;
  std::vector<std::pair<int64_t, RowValues>> rows_;
  size_t read_ = 0;
  std::optional<std::string> beyond_from_;
  bool beyond_begun_ = false;
  std::optional<std::string> group_;  // the first part of the added rows given out
};

}  // namespace host
