#include "host/store/write_run.h"

#include <utility>
#include <vector>

#include "host/base/error_state.h"
#include "host/store/record_store.h"

namespace host {
namespace {

int depth = 0;              // runs of this process inside each other
bool inner_failed = false;  // an inner run rolled back: the outermost must too
std::vector<std::unique_ptr<CommitFollower>> followers;  // bound to the outermost run

// The followers of the run ending now; the list is left empty for the next run.
std::vector<std::unique_ptr<CommitFollower>> take_followers() { return std::exchange(followers, {}); }

void tell_rollback() {
  for (auto& follower : take_followers()) follower->after_rollback();
}

}  // namespace

bool WriteRun::any_active() { return depth > 0; }

void WriteRun::follow(std::unique_ptr<CommitFollower> follower) {
  if (!follower) return;
  if (!active_) {
    follower->after_rollback();
    return;
  }
  followers.push_back(std::move(follower));
}

WriteRun::~WriteRun() { rollback(); }

bool WriteRun::inner_run_failed() const { return outermost_ && inner_failed; }

bool WriteRun::begin(int timeout_seconds) {
  if (active_) return true;
  if (depth == 0) {
    RecordStore* db = RecordStore::get();
    if (!db || !db->begin_transaction(timeout_seconds)) return false;
    inner_failed = false;
    outermost_ = true;
  }
  ++depth;
  active_ = true;
  clear_error();
  return true;
}

bool WriteRun::commit() {
  if (!active_) {
    set_error(kNoTransaction);
    return false;
  }
  if (!outermost_) {
    --depth;
    active_ = false;
    clear_error();
    return true;
  }
  if (inner_failed) {
    rollback();
    set_error(kFileSystemError, "a part of the run failed and was taken back");
    return false;
  }
  for (auto& follower : followers) {
    if (!follower->before_commit()) return fail_commit();
  }
  RecordStore* db = RecordStore::get();
  if (!db || !db->commit()) return fail_commit();
  --depth;
  active_ = outermost_ = false;
  bool ok = true;
  int code = 0;
  std::string text;
  for (auto& follower : take_followers()) {
    if (!follower->after_commit() && ok) {
      ok = false;
      code = ERRORCODE();
      text = ERROR();
    }
  }
  if (!ok) {
    set_error(code, text);
    return false;
  }
  clear_error();
  return true;
}

// The commit (or a follower before it) failed: everything is taken back, and the error
// state says why.
bool WriteRun::fail_commit() {
  int code = ERRORCODE();
  std::string text = ERROR();
  rollback();
  set_error(code, text);
  return false;
}

void WriteRun::rollback() {
  if (!active_) return;
  --depth;
  active_ = false;
  if (!outermost_) {
    inner_failed = true;
    return;
  }
  outermost_ = false;
  if (RecordStore* db = RecordStore::get(); db && db->in_transaction()) db->rollback();
  tell_rollback();
}

}  // namespace host
