/*
 * Copies each listed table from the source store into an empty target, then proves the copy by
 * walking both stores side by side. begin() opens a transaction on the source and then on the
 * target. Every failing step returns through failed(), which keeps the reason, takes the target
 * back and lets the source go. After a successful copy(), commit() makes the target durable, while
 * the source stays held until release() or the destructor.
 */
#include "host/store/store_copy.h"

#include <cstring>

#include "host/base/error_state.h"

namespace host {

// A copy that was never committed is taken back here, and the source is let go in every case.
StoreCopy::~StoreCopy() {
  if (holding_to_) to_.rollback();
  release();
}

// Returns false so that callers can write `return failed(...)`. Clearing holding_to_ keeps the
// destructor from rolling the target back a second time.
bool StoreCopy::failed(const std::string& why) {
  error_ = why;
  if (holding_to_) to_.rollback();
  holding_to_ = false;
  release();
  return false;
}

void StoreCopy::release() {
  if (holding_from_) from_.rollback();
  holding_from_ = false;
}

bool StoreCopy::begin(int timeout_seconds) {
  if (!from_.begin_transaction(timeout_seconds)) return failed("the head office is busy: " + ERROR());
  holding_from_ = true;
  if (!to_.begin_transaction(timeout_seconds)) return failed("the target is busy: " + ERROR());
  holding_to_ = true;
  return true;
}

// Each table is compared right after it is copied, so copied_.back() in compare_table is the table
// just written.
bool StoreCopy::copy(const std::vector<const FileSchema*>& tables, int timeout_seconds) {
  if (!begin(timeout_seconds)) return false;
  for (const FileSchema* schema : tables) {
    if (!copy_table(*schema)) return false;
    if (!compare_table(*schema)) return false;
  }
  return true;
}

bool StoreCopy::copy_table(const FileSchema& schema) {
  const char* name = schema.name;
  if (!from_.create_storage(schema) || !to_.create_storage(schema)) return failed(std::string(name) + ": " + ERROR());
  int64_t total = from_.count(schema);
  int64_t already = to_.count(schema);
  if (total < 0 || already < 0) return failed(std::string(name) + ": " + ERROR());
  if (already > 0)
    return failed(std::string(name) + " already holds " + std::to_string(already) +
                  " records on the target: a head office is only copied into an empty one");
  std::vector<char> buffer(schema.buffer_size);
  RecordWalk* walk = from_.walk(schema, WalkSpec{}, {}, 0);
  int64_t copied = 0, row = 0, new_row = 0;
  for (;;) {
    // Zeroing before each read leaves every byte the walk does not fill at zero, so the byte
    // comparison in compare_table sees only what the records hold.
    std::memset(buffer.data(), 0, buffer.size());
    ReadResult read = walk->next(buffer.data(), row);
    if (read == ReadResult::kFailed) return failed(std::string("reading ") + name + ": " + ERROR());
    if (read == ReadResult::kNone) break;
    if (!to_.insert(schema, buffer.data(), new_row))
      return failed(std::string("writing ") + name + " record " + std::to_string(copied + 1) + ": " + ERROR());
    // With 2500 records the callback gets 1000 and 2000 here, then 2500 from the call after the
    // loop, which also reports a table with no records.
    if (++copied % 1000 == 0 && progress_) progress_(schema, copied, total);
  }
  walk->stop();
  if (progress_) progress_(schema, copied, total);
  copied_.push_back({&schema, copied});
  return true;
}

// Both tables walked side by side in row order: the same records, in the same order.
bool StoreCopy::compare_table(const FileSchema& schema) {
  const char* name = schema.name;
  if (to_.count(schema) != copied_.back().records || from_.count(schema) != copied_.back().records)
    return failed(std::string(name) + ": the copy does not hold as many records as the head office");
  std::vector<char> mine(schema.buffer_size), theirs(schema.buffer_size);
  RecordWalk* source = from_.walk(schema, WalkSpec{}, {}, 0);
  RecordWalk* target = to_.walk(schema, WalkSpec{}, {}, 0);
  for (int64_t n = 1;; ++n) {
    std::memset(mine.data(), 0, mine.size());
    std::memset(theirs.data(), 0, theirs.size());
    int64_t row = 0;
    ReadResult a = source->next(mine.data(), row);
    ReadResult b = target->next(theirs.data(), row);
    if (a == ReadResult::kFailed || b == ReadResult::kFailed)
      return failed(std::string("comparing ") + name + ": " + ERROR());
    // a != b also catches one walk ending before the other.
    if (a != b || (a == ReadResult::kFound && mine != theirs))
      return failed(std::string(name) + " record " + std::to_string(n) + " differs in the copy");
    if (a == ReadResult::kNone) break;
  }
  source->stop();
  target->stop();
  return true;
}

bool StoreCopy::commit() {
  if (!holding_to_) return failed("nothing to commit");
  // It is cleared before committing, so a failed commit passes through failed() without rolling
  // the target back again.
  holding_to_ = false;
  if (!to_.commit()) return failed("committing the copy: " + ERROR());
  return true;
}

}  // namespace host
