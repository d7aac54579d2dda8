/*
 * Runs the recovery of interrupted publications before a command, and only when it reports
 * something writes those lines into a fresh run log. The log is renamed by outcome and named in
 * one line on standard error.
 */
#include "app/publication_recovery.h"

#include <iostream>

#include "app/command_support.h"
#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/library/log_library.h"
#include "host/library/publication_journal.h"
#include "host/runtime/paths.h"
#include "host/store/record_store.h"
#include "host/store/write_run.h"

namespace app {

bool finish_interrupted_publications() {
  // No readable store: the error is cleared and true returned, leaving the command to report it.
  if (!host::RecordStore::get()) {
    host::clear_error();
    return true;
  }
  host::RecoveryReport report = host::recover_publications(host::kWriteRunTimeoutSeconds);
  // Nothing recovered, so no log is created.
  if (report.lines.empty()) return true;
  std::string log = host::LOGBOTNAMEFILE(0);
  host::BOTLOG("Reprise des publications interrompues", log);
  for (const std::string& line : report.lines) host::BOTLOG(line);
  std::string final_name = host::status_log_name(log, report.failed);
  host::rename_file(log, final_name);
  host::forget_current_log();
  std::cerr << "zabowin: " << (report.failed ? "could not finish" : "finished")
            << " the publication of files of interrupted accounting exports: see " << shown_path(final_name) << "\n";
  return !report.failed;
}

}  // namespace app
