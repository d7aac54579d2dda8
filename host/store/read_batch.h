// A run of many reads under one database snapshot: a page of a list whose every row
// costs dozens of lookups, a batch of a record walk. The reads see one consistent state
// of the records and share one read transaction instead of opening one per lookup.
// Writers of other processes are not held up. Nests inside streams and transactions.
#pragma once

namespace host {

class ReadBatch {
 public:
  ReadBatch();
  ~ReadBatch();
  ReadBatch(const ReadBatch&) = delete;
  ReadBatch& operator=(const ReadBatch&) = delete;

 private:
  bool began_ = false;
};

}  // namespace host
