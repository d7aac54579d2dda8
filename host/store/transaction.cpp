#include "host/store/transaction.h"

#include "host/base/error_state.h"
#include "host/store/record_store.h"

namespace host {

bool LOGOUT(int timeout_seconds, std::initializer_list<const RecordFile*>) {
  // One database holds every file: the transaction covers them all.
  RecordStore* db = RecordStore::get();
  if (!db) return false;
  if (!db->begin_transaction(timeout_seconds)) return false;
  clear_error();
  return true;
}

bool COMMIT() {
  RecordStore* db = RecordStore::get();
  if (!db || !db->commit()) return false;
  clear_error();
  return true;
}

void ROLLBACK() {
  if (RecordStore* db = RecordStore::get()) db->rollback();
}

}  // namespace host
