// The publication journal: the accounting export's file and the days it records as
// exported (CONTROLEXPORT) appear together or not at all, whatever instant the process
// is stopped at and whichever step fails.
//
// A file and a transaction cannot change in one step, so a run goes in this order:
//   1. the file is written under its temporary name (PublishedFile), which a stop or
//      the next run's clean-up removes;
//   2. just before the commit, it is pushed to the disk and staged: renamed to its
//      pending name, which only its run or the recovery below removes;
//   3. in the run's transaction, beside its CONTROLEXPORT writes, a PUBLICATION record
//      names the final and pending files and the size of the run's own lines, and a
//      PUBJOUR record per day keeps the day's CONTROLEXPORT record as it was before;
//   4. the transaction commits, pushed to the disk before it returns;
//   5. the pending file is renamed to its final name, under the lock of the continued
//      file, which is then released;
//   6. the journal records are removed (without waiting for the write lock: when
//      another run holds it, the next recovery removes them).
// The stop signals are held from 2 to 5. A commit that fails takes back the days and
// the journal, and the pending file is removed: nothing is published. A rename that
// fails after the commit takes the days back in a transaction of their own.
//
// recover_publications() finishes what a run stopped between 4 and 6 left: a journal
// record whose final file's lock nobody holds (its run is gone). A pending file still
// there is published (what stands at the final name now, followed by the run's own
// lines: a file continued or picked up meanwhile keeps its lines); a pending file gone
// was published already. When the publication cannot be done, the days are taken back.
// Either way the journal record goes. So at every instant the days are recorded and
// their file published, or neither, once recovery has run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/runtime/published_file.h"
#include "host/store/write_run.h"

namespace host {

// A day the run recorded in CONTROLEXPORT, with its record as it was before the run.
struct RecordedDay {
  uint32_t NO_ENT = 0;
  bool had_record = false;
  uint32_t previous_crc = 0;
  uint32_t previous_length = 0;
};

// Binds the publication of `file` (begun with Existing::kContinue, its lines written and
// closed) to the commit of `run`, which holds the CONTROLEXPORT writes of `days`.
void publish_with_records(WriteRun& run, std::unique_ptr<PublishedFile> file, std::vector<RecordedDay> days);

// What the recovery did, one log line each (host texts); `failed` when a publication
// could neither be finished nor taken back, or the journal could not be read.
struct RecoveryReport {
  std::vector<std::string> lines;
  bool failed = false;
};

// Finishes or takes back the publications of runs that were stopped after their commit,
// in a WriteRun of its own (waiting up to `timeout_seconds` for the write lock) that
// commits what it did before any file is removed. It must not be called inside another
// WriteRun: taken back with it, what it did to the files would no longer match the
// records. A journal found empty costs one read and no lock.
RecoveryReport recover_publications(int timeout_seconds);

// Test hook: called with the name of each step of a publication as it is reached
// ("staged", "recorded", "committed", "published", "cleared"); a test stops the process
// there to prove what a stop at that instant leaves.
void set_publication_step_hook(void (*hook)(const char* step));

}  // namespace host
