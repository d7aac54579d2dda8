// Copies a head office's records from one store to another (SQLite to a PostgreSQL
// server, or back), and proves the copy: every table holds the same records, byte for
// byte in the host's layout, in the same row order (so records with equal keys keep the
// order they were added in).
//
// The copy holds both stores for writing from its first read to its end: no workstation
// writes to the source meanwhile (the copy would miss it), and none to the target before
// it is whole. The target's tables must be empty: a copy never merges two head offices.
// It is one transaction on the target: a copy that fails, or is killed, leaves nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/store/record_store.h"

namespace host {

// Called as the copy goes: the table, the records copied of it so far, and its count.
using CopyProgress = std::function<void(const FileSchema& table, int64_t copied, int64_t total)>;

struct TableCopy {
  const FileSchema* schema = nullptr;
  int64_t records = 0;
};

class StoreCopy {
 public:
  StoreCopy(RecordStore& from, RecordStore& to, CopyProgress progress)
      : from_(from), to_(to), progress_(std::move(progress)) {}
  ~StoreCopy();

  // Takes both stores for writing (waiting up to `timeout_seconds` for each), copies
  // `tables` and compares them. False, with the reason in error(), at the first failure;
  // the target's transaction is then taken back.
  bool copy(const std::vector<const FileSchema*>& tables, int timeout_seconds);
  // Makes the copy durable on the target. The source stays held until release(), so
  // that the head office can be pointed at the target before anyone writes again.
  bool commit();
  // Lets go of the source (nothing was written to it).
  void release();

  const std::vector<TableCopy>& copied() const { return copied_; }
  const std::string& error() const { return error_; }

 private:
  bool begin(int timeout_seconds);
  bool copy_table(const FileSchema& schema);
  bool compare_table(const FileSchema& schema);
  bool failed(const std::string& why);

  RecordStore& from_;
  RecordStore& to_;
  CopyProgress progress_;
  std::vector<TableCopy> copied_;
  std::string error_;
  bool holding_from_ = false;
  bool holding_to_ = false;
};

}  // namespace host
