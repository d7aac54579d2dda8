// What a PostgreSQL connection has read while nobody else can change it, kept so that
// the same read is not sent to the server twice: a round trip costs far more than the
// read itself, and the host's procedures look the same records up again and again (the
// bar code and the article of every detail line, the member of every ticket).
//
// The store keeps reads only while they cannot go stale: inside a snapshot (a stream)
// or while it holds the head office's write lock, which every writer takes. Its own
// writes forget what it kept of the table written; the end of the snapshot or of the
// lock forgets everything.
//
// Two kinds of reads are kept:
//  - results: a statement with its parameters (a lookup by key, the first batch of a
//    walk), given back whole;
//  - ranges: the first batch of a walk on a key of whole numbers, from which a later
//    walk on the same key and direction can start when its first record is inside it.
//    Walks that move forward through a table record by record (the lines of one ticket,
//    then of the next) then cost one round trip a batch, not one a walk; the batch grows
//    while they do.
//
// Walks that jump to a new place of a table (the tickets of the next day, the lines of
// its first ticket) begin a run; the walks after it that start in its batches or just
// past them go on with it. The first batch of a run asks for about as many rows as the
// run before it went through: a day's lines come in one round trip, and the server does
// not read far past them.
#pragma once

#include <libpq-fe.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/store/record_store.h"

namespace host {

using SharedResult = std::shared_ptr<PGresult>;

// Takes ownership of a result.
SharedResult share_result(PGresult* res);

class PgReadCache {
 public:
  // The result kept for `statement` (the SQL and its parameters), or nothing.
  SharedResult find(const FileSchema& schema, const std::string& statement) const;
  void keep(const FileSchema& schema, const std::string& statement, SharedResult res);

  // A walk's first batch: the rows (column 0 the row number, then the fields), the first
  // row the walk starts at, and the number of rows that was asked for (fewer rows mean
  // the batch reaches the end of the walk).
  struct Batch {
    SharedResult rows;
    int first = 0;
    int limit = 0;
    int run = 0;         // the run the batch was read for
    int64_t offset = 0;  // the rows of that run read before the batch
  };
  // A batch kept for the key and direction of `spec` that holds the first record of a
  // walk from `values` (empty: from the first record).
  std::optional<Batch> find_range(const FileSchema& schema, const WalkSpec& spec,
                                  const std::vector<FieldValue>& values);
  // The first batch of a walk from `values` that no kept batch holds: the number of rows
  // to ask for (more while walks keep starting where the kept batch ends, or as many as
  // the last run went through when the walk jumps), and its run and offset in it.
  Batch first_batch(const FileSchema& schema, const WalkSpec& spec, const std::vector<FieldValue>& values, int smallest,
                    int largest);
  // The current run of the walks on one key and direction, measured in rows from its
  // first batch: how far the server was read and which rows the walks went through.
  // Never forgotten (it sizes batches, it holds no records): its address stays valid
  // while the cache lives.
  struct Pace {
    int run = 0;
    int64_t read = 0;        // rows read from the server for the run
    int64_t reached = -1;    // the furthest row a walk of the run went through
    int64_t used = 0;        // the rows walks went through, each counted once
    std::vector<bool> seen;  // by offset in the run
    // A walk of the run reads the row at `offset`.
    void went_through(int64_t offset) {
      if (offset >= int64_t(seen.size())) seen.resize(offset + 1);
      if (!seen[offset]) {
        seen[offset] = true;
        ++used;
      }
      reached = std::max(reached, offset);
    }
  };
  Pace& pace_of(const FileSchema& schema, const WalkSpec& spec);
  const Pace& pace_of(const FileSchema& schema, const WalkSpec& spec) const;
  void keep_range(const FileSchema& schema, const WalkSpec& spec, const std::vector<FieldValue>& values, Batch batch);
  // Keeps a batch that continues a walk just after a record whose key values are
  // `after`: a walk from values past those can start in it.
  void keep_continuation(const FileSchema& schema, const WalkSpec& spec, const PGresult* before, Batch batch);
  // The batch kept that continues a walk just after the last row of `before`, as
  // fetching the walk's next batch would read it.
  std::optional<Batch> find_continuation(const FileSchema& schema, const WalkSpec& spec, const PGresult* before);

  void forget(const FileSchema& schema);
  void forget_all();

 private:
  struct Range {
    std::vector<int64_t> from;  // the values the batch was read from; empty: the first record
    bool after = false;         // the batch begins after records with the values `from`
    int64_t after_row = 0;      // and, among them, after this row
    Batch batch;
    int hits = 0;  // walks started inside it
  };
  // The last batches read for one key and direction, the newest first: a procedure that
  // goes over a day twice finds the day's batch again.
  using Ranges = std::vector<Range>;
  struct TableReads {
    std::unordered_map<std::string, SharedResult> results;
    std::map<int, Ranges> ranges;  // by key and direction
  };

  Ranges* ranges_of(const FileSchema& schema, const WalkSpec& spec);
  // The first record of a walk from `from` in `range`: its row, or -1 when the range
  // does not hold it.
  int start_in(const FileSchema& schema, const WalkSpec& spec, const Range& range,
               const std::vector<int64_t>& from) const;
  // Walks move through the batch in the order of the key and the direction.
  int compare(const FileSchema& schema, const WalkSpec& spec, const std::vector<int64_t>& a,
              const std::vector<int64_t>& b) const;
  std::vector<int64_t> row_key(const FileSchema& schema, const WalkSpec& spec, const PGresult* rows, int r) const;

  void count_read(const FileSchema& schema, const WalkSpec& spec, const Batch& batch);
  // True when a walk from `from`, on a key of one part, starts before a batch of the
  // current run read from a value at most `distance` further on.
  bool starts_just_before(const FileSchema& schema, const WalkSpec& spec, const Ranges& ranges,
                          const std::vector<int64_t>& from, int distance) const;

  std::unordered_map<const FileSchema*, TableReads> tables_;
  std::map<std::pair<const FileSchema*, int>, Pace> paces_;
  int runs_ = 0;
  size_t results_kept_ = 0;
};

// True when walks on the key of `spec` can start from a kept range: a key whose parts
// are all whole numbers (texts would need the server's order of UTF-8 bytes).
bool ranges_apply(const FileSchema& schema, const WalkSpec& spec, const std::vector<FieldValue>& values);

}  // namespace host
