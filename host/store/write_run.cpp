#include "host/store/write_run.h"

#include "host/base/error_state.h"
#include "host/store/record_store.h"

namespace host {
namespace {

int depth = 0;              // runs of this process inside each other
bool inner_failed = false;  // an inner run rolled back: the outermost must too

}  // namespace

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
  RecordStore* db = RecordStore::get();
  bool ok = db && db->commit();
  if (!ok) {
    int code = ERRORCODE();
    std::string text = ERROR();
    rollback();
    set_error(code, text);
    return false;
  }
  --depth;
  active_ = outermost_ = false;
  clear_error();
  return true;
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
}

}  // namespace host
