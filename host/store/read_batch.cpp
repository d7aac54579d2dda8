#include "host/store/read_batch.h"

#include <string>

#include "host/base/error_state.h"
#include "host/store/record_store.h"

namespace host {

ReadBatch::ReadBatch() {
  if (RecordStore* db = RecordStore::get()) began_ = db->begin_stream();
}

ReadBatch::~ReadBatch() {
  if (!began_) return;
  // Ending a read-only snapshot cannot lose anything; its error state must not mislead
  // the procedure that reads ERRORCODE() next.
  int code = ERRORCODE();
  std::string text = ERROR();
  if (RecordStore* db = RecordStore::get()) db->end_stream();
  if (code == 0)
    clear_error();
  else
    set_error(code, text);
}

}  // namespace host
