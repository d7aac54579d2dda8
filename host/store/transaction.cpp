#include "host/store/transaction.h"

#include "host/store/database.h"
#include "host/base/error_state.h"

namespace host {

bool LOGOUT(int timeout_seconds, std::initializer_list<const RecordFile*>) {
  // One database holds every file: the transaction covers them all.
  Database* db = Database::get();
  if (!db) return false;
  if (!db->begin_transaction(timeout_seconds)) return false;
  clear_error();
  return true;
}

bool COMMIT() {
  Database* db = Database::get();
  if (!db || !db->commit()) return false;
  clear_error();
  return true;
}

void ROLLBACK() {
  if (Database* db = Database::get()) db->rollback();
}

}  // namespace host
