// EXPORTVTE, the accounting export of a range of days (AccountingExport, its steps and
// its GETNEXTRECORD), and the hold on the records its window takes.
#include "export_compta/export_process.h"

#include <memory>
#include <string>
#include <vector>

#include "export_compta/export_writer.h"
#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/base/globals.h"
#include "host/base/picture.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/library/publication_journal.h"
#include "host/runtime/paths.h"
#include "host/runtime/published_file.h"
#include "host/runtime/text_file.h"
#include "host/store/records.h"
#include "host/store/write_run.h"
#include "plugin/progress_window.h"

namespace plugin {

using namespace host;

namespace {

// The texts of the run's failures, each followed by the reason in the error state.
std::string day_text(const char* what) {
  return cp(what) + FORMAT(EV.DATE_ENT, "@d6") + " Magasin : " + std::to_string(EV.CODE_MAG) + " : ";
}

std::string day_failure(DayResult result, const std::string& path) {
  switch (result.kind) {
    case DayResult::kNotWritten:
      return cp("Erreur d'écriture du fichier d'exportation ") + path + " : " + ERROR();
    case DayResult::kNotRead:
      return day_text("Erreur de lecture de la journée : ") + ERROR();
    case DayResult::kNotRecorded:
      return day_text("Erreur d'enregistrement de la journée : ") + cp("contrôle d'exportation non écrit, ") + ERROR();
    case DayResult::kDone:
      break;
  }
  return {};
}

// Another workstation's export or import held the records past the time-out (or the
// records cannot be written at all); the error state says which.
std::string hold_failure_text() {
  return cp("Erreur : les ventes ne peuvent pas être réservées pour l'exportation, elle n'a pas lieu : ") + ERROR();
}

}  // namespace

namespace {

// EXPORTVTE's run: its methods are the steps (the start, the files held and opened, the
// progress window's walk over the sales days, one day, the closing, the publication).
class AccountingExport {
 public:
  AccountingExport(int32_t DATED, int32_t DATEF, const uint8_t* TMAG, uint8_t SELM, uint8_t NEPAS,
                   std::string_view FNOM, uint8_t& ERREUR, uint8_t AUTO)
      : DATED(DATED), DATEF(DATEF), TMAG(TMAG), SELM(SELM), NEPAS(NEPAS), FNOM(FNOM), ERREUR(ERREUR), AUTO(AUTO) {}

  void run();

 private:
  void start();
  void open_files();
  void open_window();
  void walk();
  void GETNEXTRECORD();
  void process_day();
  bool exported_before();
  void close_files();
  bool recover_interrupted_publications();
  void open_export_file();
  void publish();
  void commit_without_file();
  void fail(const std::string& text);

  const int32_t DATED, DATEF;
  const uint8_t* const TMAG;
  const uint8_t SELM, NEPAS;
  const std::string FNOM;
  uint8_t& ERREUR;
  const uint8_t AUTO;

  std::string path_;
  int32_t saved_request_ = 0;
  uint32_t CRCVALUE = 0;
  uint32_t LONGUEUR = 0;
  uint8_t TEST = 0;
  uint8_t RECORDSTATUS = 0;
  int32_t LOCALRESPONSE = 0;
  int32_t FILESOPENED = 0;
  // The failure that ends the run, when one does: nothing of the run is then kept.
  std::string run_error_;
  // The run's hold on the records: from before the first CONTROLEXPORT read that decides
  // a day's fate to the recording of the last day.
  WriteRun hold_;
  // The export file, written under a temporary name and published whole with the
  // records of its days, or not at all (host/library/publication_journal.h).
  std::unique_ptr<PublishedFile> publication_ = std::make_unique<PublishedFile>();
  // The days recorded in CONTROLEXPORT, as their records were before the run.
  std::vector<RecordedDay> days_;
  FilesInUse files_;
  ProgressWindow progress_;
};

void AccountingExport::run() {
  start();
  open_files();
  open_window();
  if (run_error_.empty()) walk();
  if (FILESOPENED != 0) {
    close_files();
    publish();
  }
  // Step 9.
  GlobalRequest = saved_request_;
  GlobalResponse = LOCALRESPONSE != 0 ? LOCALRESPONSE : kRequestCancelled;
}

void AccountingExport::fail(const std::string& text) {
  if (!run_error_.empty()) return;
  run_error_ = text;
  BOTLOG(run_error_);
  ERREUR = 1;
}

// Step 1.
void AccountingExport::start() {
  NAME_ASCII = FNOM;
  path_ = std::string(NAME_ASCII.clipped());
  BOTLOG("Exportation des ventes du " + FORMAT(DATED, "@d6") + " au " + FORMAT(DATEF, "@d6") + " dans le fichier " +
         path_);
  saved_request_ = GlobalRequest;
  LOCALRESPONSE = 2;
  GlobalRequest = 0;
  GlobalResponse = 0;
}

// Step 2: the records, held against other workstations' writes for the run (one
// accounting export at a time per head office); then the export file (a file of that
// name that exists already is continued, never erased), then MEMBRE.
void AccountingExport::open_files() {
  files_.use({&ARTICLE, &BANK, &DEBIT, &DETVTE, &ENTVTE});
  if (recover_interrupted_publications()) {
    if (hold_.begin(kWriteRunTimeoutSeconds))
      open_export_file();
    else
      fail(hold_failure_text());
  }
  use_file(MEMBRE);
  FILESOPENED = 1;
}

// The export file, under its temporary name (a file of that name that exists already
// is continued, never erased).
void AccountingExport::open_export_file() {
  if (!publication_->begin(path_, PublishedFile::Existing::kContinue)) {
    fail(cp("Erreur de création du fichier d'exportation ") + path_ + " : " + ERROR());
    return;
  }
  NAME_ASCII = publication_->temporary_path();
  bool opens_file = use_file(FICHIER_ASCII);
  if (opens_file && !FICHIER_ASCII.is_open())
    fail(cp("Erreur de création du fichier d'exportation ") + path_ + " : " + ERROR());
}

// Step 3: the progress window.
void AccountingExport::open_window() {
  progress_.RECORDSTOPROCESS = static_cast<int32_t>(ENTVTE.records());
  progress_.RECORDSPERCYCLE = 25;
  progress_.RECORDSPROCESSED = 0;
  progress_.PERCENTPROGRESS = 0;
}

// Steps 4 to 6: every sales day, by store then date, in batches on the window's timer.
void AccountingExport::walk() {
  progress_.open("Recherche enregistrement", cp("0% effectué"), "");
  ENTVTE.send("QUICKSCAN=on");
  CONTROLEXPORT.stream();
  progress_.disable_cancel();
  auto first_day = [this] {
    ENTVTE.set(EV_K_MAG_DATE);
    if (ERRORCODE() != 0) StandardWarning(kWarnViewOpenError);
    GETNEXTRECORD();
  };
  auto days_of_one_cycle = [this] {
    progress_.RECORDSTHISCYCLE = 0;
    while (RECORDSTATUS == 0 && progress_.RECORDSTHISCYCLE < progress_.RECORDSPERCYCLE) {
      process_day();
      if (RECORDSTATUS == 0) GETNEXTRECORD();
    }
  };
  progress_.run(first_day, days_of_one_cycle, [this] { LOCALRESPONSE = 2; });
  progress_.window.close();
  ENTVTE.send("QUICKSCAN=off");
}

// Reads the next sales day; at the end of the file the walk is complete. A read error
// ends it too, and the run with it: the days after it were never seen.
void AccountingExport::GETNEXTRECORD() {
  if (progress_.read_next(ENTVTE)) return;
  RECORDSTATUS = 1;
  LOCALRESPONSE = 1;
  if (!progress_.read_error().empty()) fail(progress_.read_error());
}

// Step 5: one sales day of the walk.
void AccountingExport::process_day() {
  if (EV.DATE_ENT < DATED || EV.DATE_ENT > DATEF) return;
  // Store codes beyond the selection array are never selected.
  if (SELM != 0 && (EV.CODE_MAG >= 1000 || TMAG[EV.CODE_MAG] != 1)) return;
  if (EV.ETAT != 2) {
    ERREUR = 1;
    BOTLOG(cp("Erreur exportation de la journée : ") + FORMAT(EV.DATE_ENT, "@d6") +
           " Magasin : " + std::to_string(EV.CODE_MAG) + cp(", la mise à jour n'est pas complète"));
    return;
  }
  if (NEPAS == 1 && exported_before()) return;
  BOTLOG(cp("Exportation de la journée : ") + FORMAT(EV.DATE_ENT, "@d6") + " Magasin : " + std::to_string(EV.CODE_MAG));
  if (DayResult result = EXPORTADD(CRCVALUE, LONGUEUR, TEST, 0); !result) {
    fail(day_failure(result, path_));
    RECORDSTATUS = 1;
    progress_.finish();
  } else {
    days_.push_back({EV.NO_ENT, result.had_record, result.previous_crc, result.previous_length});
  }
}

// Whether CONTROLEXPORT has the day. Not knowing whether the day went out before,
// exporting it could double it: a failed read ends the run.
bool AccountingExport::exported_before() {
  EX.NO_ENT = EV.NO_ENT;
  CONTROLEXPORT.get(EX_K_NO_ENT);
  if (ERRORCODE() == 0) return true;
  if (ERRORCODE() == kRecordNotFound) return false;
  fail(day_text("Erreur de lecture de la journée : ") + ERROR());
  RECORDSTATUS = 1;
  progress_.finish();
  return true;
}

// Step 7.
void AccountingExport::close_files() {
  CONTROLEXPORT.flush();
  files_.release();
  bool was_open = FICHIER_ASCII.is_open();
  bool closes_file = release_file(FICHIER_ASCII) && was_open;
  if (closes_file && ERRORCODE() != 0)
    fail(cp("Erreur d'écriture du fichier d'exportation ") + path_ + " : " + ERROR());
  release_file(MEMBRE);
}

// Before any day's fate is decided: the publications of runs stopped after their
// commit are finished, or their days taken back, in a transaction of their own (what
// they did must not go back with this run). A journal that cannot be read, or a
// publication that can be neither finished nor taken back, ends the run.
bool AccountingExport::recover_interrupted_publications() {
  RecoveryReport report = recover_publications(kWriteRunTimeoutSeconds);
  for (size_t i = 0; i + 1 < report.lines.size(); ++i) BOTLOG(report.lines[i]);
  if (report.lines.empty()) return true;
  if (!report.failed) {
    BOTLOG(report.lines.back());
    return true;
  }
  fail(report.lines.back());
  return false;
}

// Step 8: the days are recorded as exported and the file that holds them is published
// together, at the commit of the run's hold; a run that failed, or whose commit fails,
// leaves neither.
void AccountingExport::publish() {
  if (run_error_.empty() && TEST == 0) {
    commit_without_file();
  } else if (run_error_.empty()) {
    publish_with_records(hold_, std::move(publication_), std::move(days_));
    if (!hold_.commit())
      fail(cp("Erreur d'enregistrement des journées exportées : ") + ERROR());
    else if (AUTO == 0)
      MESSAGE(cp("Exportation terminée dans le fichier ") + path_, "Exportation des ventes");
  }
  if (run_error_.empty()) return;
  if (publication_) publication_->discard();
  hold_.rollback();
  BOTLOG(cp("Exportation abandonnée : aucune journée n'est enregistrée comme exportée"));
  if (AUTO == 0) MESSAGE(run_error_, "Exportation des ventes", "EXCLAMATION");
}

// No exported day had a ticket: the file is not kept, and the days without tickets are
// recorded (with 0 and 0) without one.
void AccountingExport::commit_without_file() {
  BOTLOG(cp("Aucune données à exporter"));
  publication_->discard();
  if (!hold_.commit())
    fail(cp("Erreur d'enregistrement des journées exportées : ") + ERROR());
  else if (AUTO == 0)
    MESSAGE(cp("Aucune données à exporter"), "Exportation des ventes");
}

}  // namespace

void EXPORTVTE(int32_t DATED, int32_t DATEF, const uint8_t* TMAG, uint8_t SELM, uint8_t NEPAS, std::string_view FNOM,
               uint8_t& ERREUR, uint8_t AUTO) {
  AccountingExport(DATED, DATEF, TMAG, SELM, NEPAS, FNOM, ERREUR, AUTO).run();
}

}  // namespace plugin
