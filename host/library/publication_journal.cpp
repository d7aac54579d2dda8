#include "host/library/publication_journal.h"

#include <unistd.h>

#include <initializer_list>
#include <optional>
#include <utility>

#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/runtime/file_lock.h"
#include "host/runtime/interruption.h"
#include "host/runtime/paths.h"
#include "host/store/record_store.h"
#include "host/store/records.h"

namespace host {
namespace {

void (*step_hook)(const char*) = nullptr;

void reached(const char* step) {
  if (step_hook) step_hook(step);
}

// Opens the journal's files that are not open yet, and closes only those again: the
// windows open CONTROLEXPORT without its use counter, and it must stay open for them.
class OpenedHere {
 public:
  OpenedHere(std::initializer_list<RecordFile*> files) {
    for (RecordFile* f : files)
      if (!f->is_open()) {
        f->open();
        opened_.push_back(f);
      }
  }
  ~OpenedHere() {
    for (RecordFile* f : opened_) f->close();
  }
  OpenedHere(const OpenedHere&) = delete;
  OpenedHere& operator=(const OpenedHere&) = delete;

 private:
  std::vector<RecordFile*> opened_;
};

// Paths are kept whole in the journal, so that a run started from another folder
// finds the files again.
std::string absolute(const std::string& host_path) {
  if (!host_path.empty() && (host_path[0] == '/' || host_path[0] == '\\')) return host_path;
  return current_folder() + "/" + host_path;
}

// The number of the next publication: one past the highest in the journal.
bool next_number(uint32_t& number) {
  PUBLICATION.set(PUB_K_NO_PUB);
  PUBLICATION.previous();
  if (ERRORCODE() == 0) {
    number = PUB.NO_PUB + 1;
    return true;
  }
  number = 1;
  return ERRORCODE() == kRecordNotAvailable;
}

bool write_journal(const PublishedFile& file, const std::vector<RecordedDay>& days, uint32_t& number) {
  OpenedHere files{&PUBLICATION, &PUBJOUR};
  if (!next_number(number)) return false;
  std::string final_path = absolute(file.final_path()), pending_path = absolute(file.pending_path());
  if (pending_path.size() > PUB.ATTENTE.kSize) {
    set_error(kFileSystemError, final_path + ": the path is too long for the publication journal");
    return false;
  }
  PUBLICATION.clear();
  PUB.NO_PUB = number;
  PUB.FICHIER = final_path;
  PUB.ATTENTE = pending_path;
  PUB.RESTE = static_cast<uint32_t>(file.tail_bytes());
  PUB.MACHINE = machine_name();
  PUB.PROCESSUS = static_cast<uint32_t>(::getpid());
  PUBLICATION.add();
  if (ERRORCODE() != 0) return false;
  for (const RecordedDay& day : days) {
    PUBJOUR.clear();
    PJ.NO_PUB = number;
    PJ.NO_ENT = day.NO_ENT;
    PJ.AVANT = day.had_record ? 1 : 0;
    PJ.CRC32 = day.previous_crc;
    PJ.LONGUEUR = day.previous_length;
    PUBJOUR.add();
    if (ERRORCODE() != 0) return false;
  }
  return true;
}

// Puts the day's CONTROLEXPORT record back as it was before the publication's run: the
// day was never in a published file.
bool take_back_day() {
  EX.NO_ENT = PJ.NO_ENT;
  CONTROLEXPORT.get(EX_K_NO_ENT);
  bool found = ERRORCODE() == 0;
  if (!found && ERRORCODE() != kRecordNotFound) return false;
  if (PJ.AVANT == 0) {
    if (found) CONTROLEXPORT.del();
  } else {
    if (!found) {
      CONTROLEXPORT.clear();
      EX.NO_ENT = PJ.NO_ENT;
    }
    EX.CRC32 = PJ.CRC32;
    EX.LONGUEUR = PJ.LONGUEUR;
    if (found)
      CONTROLEXPORT.put();
    else
      CONTROLEXPORT.add();
  }
  return ERRORCODE() == 0;
}

// Removes the journal records of publication `number`; with `take_back`, first puts its
// days' CONTROLEXPORT records back as they were. `days` receives how many it had.
bool erase_journal(uint32_t number, bool take_back, int& days) {
  OpenedHere files{&PUBLICATION, &PUBJOUR, &CONTROLEXPORT};
  days = 0;
  // The journal holds this publication alone (runs publish one at a time, under the
  // write lock): both tables are emptied in one statement each instead of a delete per
  // day, a round trip each on a server.
  if (!take_back && PUBLICATION.records() == 1) {
    PUB.NO_PUB = number;
    PUBLICATION.get(PUB_K_NO_PUB);
    if (ERRORCODE() == 0) {
      days = static_cast<int>(PUBJOUR.records());
      PUBJOUR.remove();
      if (ERRORCODE() == 0) PUBLICATION.remove();
      return ERRORCODE() == 0;
    }
  }
  PJ.NO_PUB = number;
  PJ.NO_ENT = 0;
  PUBJOUR.set_from(PJ_K_PUB);
  for (;;) {
    PUBJOUR.next();
    if (ERRORCODE() == kRecordNotAvailable || (ERRORCODE() == 0 && PJ.NO_PUB != number)) break;
    if (ERRORCODE() != 0) return false;
    if (take_back && !take_back_day()) return false;
    PUBJOUR.del();
    if (ERRORCODE() != 0) return false;
    ++days;
  }
  PUB.NO_PUB = number;
  PUBLICATION.get(PUB_K_NO_PUB);
  if (ERRORCODE() == kRecordNotFound) return true;
  if (ERRORCODE() == 0) PUBLICATION.del();
  return ERRORCODE() == 0;
}

// Takes the days of publication `number` back in a run of its own: its file could not
// be given its final name after the commit.
bool take_back_publication(uint32_t number) {
  WriteRun run;
  int days = 0;
  return run.begin(kWriteRunTimeoutSeconds) && erase_journal(number, true, days) && run.commit();
}

// The follower of the run's commit: stages the file and writes the journal before it,
// publishes the file and clears the journal after it, removes the file after a rollback.
class JournaledPublication : public CommitFollower {
 public:
  JournaledPublication(std::unique_ptr<PublishedFile> file, std::vector<RecordedDay> days)
      : file_(std::move(file)), days_(std::move(days)) {}

  bool before_commit() override {
    stops_.emplace();
    if (!file_->stage()) return false;
    reached("staged");
    if (!write_journal(*file_, days_, number_)) return false;
    reached("recorded");
    return true;
  }

  bool after_commit() override {
    reached("committed");
    if (!file_->publish()) return publication_failed();
    reached("published");
    stops_.reset();
    clear_journal();
    reached("cleared");
    return true;
  }

  // A commit whose outcome is unknown (the server lost while it committed) may have
  // recorded the days: the pending file stays for the recovery, which publishes it when
  // the journal says so. Otherwise nothing was recorded and the file goes.
  void after_rollback() override {
    RecordStore* store = RecordStore::get();
    if (file_->staged() && store && store->commit_outcome_unknown())
      file_->keep_for_recovery();
    else
      file_->discard();
    stops_.reset();
  }

 private:
  // The days were recorded and the file cannot take its name: the days are taken back.
  // When even that fails, the pending file stays for the recovery, which tries again.
  bool publication_failed() {
    std::string why = cp("le fichier ") + file_->final_path() + cp(" n'a pas pu être publié : ") + ERROR();
    if (take_back_publication(number_)) {
      file_->discard();
      why += cp(" ; ses journées ne sont pas enregistrées comme exportées");
    } else {
      file_->keep_for_recovery();
      why += cp(" ; il sera publié au prochain lancement (") + ERROR() + ")";
    }
    stops_.reset();
    set_error(kFileSystemError, why);
    return false;
  }

  // Without waiting: a run that holds the records now leaves the journal to the next
  // recovery, which finds the file published.
  void clear_journal() {
    WriteRun run;
    int days = 0;
    if (run.begin(0) && erase_journal(number_, false, days)) run.commit();
    clear_error();
  }

  std::unique_ptr<PublishedFile> file_;
  std::vector<RecordedDay> days_;
  uint32_t number_ = 0;
  std::optional<StopsHeld> stops_;
};

// One publication of the journal, copied out of the record buffer.
struct Pending {
  uint32_t number;
  std::string final_path;
  std::string pending_path;
  int64_t tail_bytes;
  std::string run;  // "machine:process"
};

bool read_journal(std::vector<Pending>& out) {
  OpenedHere files{&PUBLICATION};
  PUBLICATION.set(PUB_K_NO_PUB);
  for (;;) {
    PUBLICATION.next();
    if (ERRORCODE() == kRecordNotAvailable) return true;
    if (ERRORCODE() != 0) return false;
    out.push_back({PUB.NO_PUB, std::string(PUB.FICHIER.clipped()), std::string(PUB.ATTENTE.clipped()),
                   int64_t(PUB.RESTE), std::string(PUB.MACHINE.clipped()) + ":" + std::to_string(PUB.PROCESSUS)});
  }
}

// Finishes one publication whose run is gone; the lines it logs go to `report`.
// `remove_after` receives a pending file to remove once the days taken back are
// committed.
bool recover_one(const Pending& p, RecoveryReport& report, std::vector<std::string>& remove_after) {
  FileLock lock;
  // A lock held: its run, or another, is still at work on the file. A lock that cannot
  // be made (the folder is gone, or refuses files) does not stop the recovery, which
  // then publishes or takes the days back.
  if (!lock.acquire(p.final_path, 0) && ERRORCODE() == kFileLocked) return true;
  int days = 0;
  if (finish_staged_publication(p.pending_path, p.final_path, p.tail_bytes)) {
    if (!erase_journal(p.number, false, days)) return false;
    report.lines.push_back(cp("Reprise : le fichier ") + p.final_path +
                           cp(" est publié avec ses journées (traitement ") + p.run + cp(" interrompu)"));
    return true;
  }
  std::string why = ERROR();
  if (!erase_journal(p.number, true, days)) return false;
  remove_after.push_back(p.pending_path);
  report.lines.push_back(cp("Erreur de reprise : le fichier ") + p.final_path + cp(" n'a pas pu être publié (") + why +
                         ") : " + std::to_string(days) + cp(" journées ne sont plus enregistrées comme exportées"));
  report.failed = true;
  return true;
}

}  // namespace

void publish_with_records(WriteRun& run, std::unique_ptr<PublishedFile> file, std::vector<RecordedDay> days) {
  run.follow(std::make_unique<JournaledPublication>(std::move(file), std::move(days)));
}

RecoveryReport recover_publications(int timeout_seconds) {
  RecoveryReport report;
  if (WriteRun::any_active()) {
    report.lines.push_back(cp("Erreur de reprise des publications interrompues : un traitement est en cours"));
    report.failed = true;
    return report;
  }
  std::vector<Pending> journal;
  std::vector<std::string> remove_after;
  // A look without the write lock first: the journal is nearly always empty, and a run
  // that only reads must not wait for another workstation's export.
  bool ok = read_journal(journal);
  if (ok && journal.empty()) return report;
  WriteRun run;
  journal.clear();
  ok = ok && run.begin(timeout_seconds) && read_journal(journal);
  for (size_t i = 0; ok && i < journal.size(); ++i) ok = recover_one(journal[i], report, remove_after);
  ok = ok && run.commit();
  if (!ok) {
    report.lines.push_back(cp("Erreur de reprise des publications interrompues : ") + ERROR());
    report.failed = true;
    return report;
  }
  for (const std::string& path : remove_after) remove_file(path);
  return report;
}

void set_publication_step_hook(void (*hook)(const char* step)) { step_hook = hook; }

}  // namespace host
