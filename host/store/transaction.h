// The host's transactions over a list of record files: every write to them between
// LOGOUT and COMMIT becomes durable together, or not at all (a process killed in
// between leaves the files as they were).
#pragma once

#include <initializer_list>

#include "host/store/record_file.h"

namespace host {

// Starts a transaction over `files`; false (error state 32, "File Is Locked ...") when
// another process holds the records longer than `timeout_seconds`.
bool LOGOUT(int timeout_seconds, std::initializer_list<const RecordFile*> files);
// Makes the transaction's writes durable; false, with the error state, when it cannot.
bool COMMIT();
// Takes every write of the transaction back.
void ROLLBACK();

}  // namespace host
