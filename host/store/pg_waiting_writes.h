// The writes of one table that wait to be sent to the PostgreSQL server, in one buffer.
//
// Under the head office's write lock, inside a host transaction, a write the server
// cannot refuse (its unique values above every value the table holds, or unchanged)
// need not wait for the server: adds wait with row numbers taken from the table's
// sequence beforehand, so that records keep the order they were added in, and rewrites
// of rows wait by row number. They go out together (send_waiting), adds first, by COPY
// and by one statement for many rewrites.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "host/store/pg_added_rows.h"

namespace host {

class WaitingWrites {
 public:
  using Adds = std::vector<std::pair<int64_t, RowValues>>;  // in the order added
  using Rewrites = std::map<int64_t, RowValues>;            // by row number

  void add(int64_t row, RowValues values) { adds_.emplace_back(row, std::move(values)); }
  // A rewrite: of an add still waiting, where it waits; of a row of the server, kept
  // until sent (the last one holds).
  void rewrite(int64_t row, const RowValues& values);
  // The values of an add still waiting; nothing when the row is not one.
  const RowValues* waiting_add(int64_t row) const;

  bool empty() const { return adds_.empty() && rewrites_.empty(); }
  size_t adds() const { return adds_.size(); }
  size_t rewrites() const { return rewrites_.size(); }
  // Everything waiting, handed over to be sent; the buffer is empty after.
  std::pair<Adds, Rewrites> take();
  void clear();

  // Row numbers taken from the table's sequence and not used yet: the next add gets
  // the first.
  std::deque<int64_t> reserved;
  size_t next_reservation = 16;  // how many to take next time: more while rows keep coming

 private:
  Adds adds_;
  Rewrites rewrites_;
};

}  // namespace host
