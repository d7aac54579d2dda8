#include "export_compta/export_process.h"

#include <string>

#include "export_compta/export_writer.h"
#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/error_state.h"
#include "host/globals.h"
#include "host/log_library.h"
#include "host/paths.h"
#include "host/published_file.h"
#include "host/picture.h"
#include "host/records.h"
#include "host/text_file.h"
#include "host/write_run.h"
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
    case DayResult::kNotWritten: return cp("Erreur d'écriture du fichier d'exportation ") + path + " : " + ERROR();
    case DayResult::kNotRead: return day_text("Erreur de lecture de la journée : ") + ERROR();
    case DayResult::kNotRecorded:
      return day_text("Erreur d'enregistrement de la journée : ") + cp("contrôle d'exportation non écrit, ") + ERROR();
    case DayResult::kDone: break;
  }
  return {};
}

// Another workstation's export or import held the records past the time-out (or the
// records cannot be written at all); the error state says which.
std::string hold_failure_text() {
  return cp("Erreur : les ventes ne peuvent pas être réservées pour l'exportation, elle n'a pas lieu : ") + ERROR();
}

}  // namespace

bool hold_records_for_export(WriteRun& run, uint8_t& ERREUR) {
  if (run.begin(kWriteRunTimeoutSeconds)) return true;
  BOTLOG(hold_failure_text());
  ERREUR = 1;
  return false;
}

void EXPORTVTE(int32_t DATED, int32_t DATEF, const uint8_t* TMAG, uint8_t SELM, uint8_t NEPAS,
               std::string_view FNOM, uint8_t& ERREUR, uint8_t AUTO) {
  uint32_t CRCVALUE = 0;
  uint32_t LONGUEUR = 0;
  uint8_t TEST = 0;
  uint8_t RECORDSTATUS = 0;
  int32_t LOCALRESPONSE = 0;
  int32_t FILESOPENED = 0;
  // The failure that ends the run, when one does: nothing of the run is then kept.
  std::string run_error;
  // The run's hold on the records: from before the first CONTROLEXPORT read that
  // decides a day's fate to the recording of the last day.
  WriteRun run;
  // The export file, written under a temporary name and published whole at the end.
  PublishedFile publication;

  RecordFile* const files[] = {&ARTICLE, &BANK, &DEBIT, &DETVTE, &ENTVTE};

  auto FAIL = [&](const std::string& text) {
    if (!run_error.empty()) return;
    run_error = text;
    BOTLOG(run_error);
    ERREUR = 1;
  };

  // Step 1.
  NAME_ASCII = FNOM;
  const std::string path(NAME_ASCII.clipped());
  BOTLOG("Exportation des ventes du " + FORMAT(DATED, "@d6") + " au " + FORMAT(DATEF, "@d6") + " dans le fichier " +
         path);
  const int32_t saved_request = GlobalRequest;
  LOCALRESPONSE = 2;
  GlobalRequest = 0;
  GlobalResponse = 0;

  // Step 2: the records, held against other workstations' writes for the run (one
  // accounting export at a time per head office); then the export file (a file of that
  // name that exists already is continued, never erased), then MEMBRE.
  for (RecordFile* f : files) use_file(*f);
  if (!run.begin(kWriteRunTimeoutSeconds)) {
    FAIL(hold_failure_text());
  } else if (!publication.begin(path, PublishedFile::Existing::kContinue)) {
    FAIL(cp("Erreur de création du fichier d'exportation ") + path + " : " + ERROR());
  } else {
    NAME_ASCII = publication.temporary_path();
    bool opens_file = FICHIER_ASCII.Used == 0;
    use_file(FICHIER_ASCII);
    if (opens_file && !FICHIER_ASCII.is_open())
      FAIL(cp("Erreur de création du fichier d'exportation ") + path + " : " + ERROR());
  }
  use_file(MEMBRE);
  FILESOPENED = 1;

  // Step 3: the progress window.
  ProgressWindow progress;
  progress.RECORDSTOPROCESS = static_cast<int32_t>(ENTVTE.records());
  progress.RECORDSPERCYCLE = 25;
  progress.RECORDSPROCESSED = 0;
  progress.PERCENTPROGRESS = 0;

  // Reads the next sales day; at the end of the file the walk is complete. A read error
  // ends it too, and the run with it: the days after it were never seen.
  auto GETNEXTRECORD = [&] {
    if (progress.read_next(ENTVTE)) return;
    RECORDSTATUS = 1;
    LOCALRESPONSE = 1;
    if (!progress.read_error().empty())
      FAIL(progress.read_error());
  };

  // Step 5: one sales day of the walk.
  auto PROCESSRECORD = [&] {
    if (EV.DATE_ENT < DATED || EV.DATE_ENT > DATEF) return;
    // Store codes beyond the selection array are never selected.
    if (SELM != 0 && (EV.CODE_MAG >= 1000 || TMAG[EV.CODE_MAG] != 1)) return;
    if (EV.ETAT != 2) {
      ERREUR = 1;
      BOTLOG(cp("Erreur exportation de la journée : ") + FORMAT(EV.DATE_ENT, "@d6") + " Magasin : " +
             std::to_string(EV.CODE_MAG) + cp(", la mise à jour n'est pas complète"));
      return;
    }
    if (NEPAS == 1) {
      EX.NO_ENT = EV.NO_ENT;
      CONTROLEXPORT.get(EX_K_NO_ENT);
      if (ERRORCODE() == 0) return;
      if (ERRORCODE() != kRecordNotFound) {
        // Not knowing whether the day went out before, exporting it could double it.
        FAIL(day_text("Erreur de lecture de la journée : ") + ERROR());
        RECORDSTATUS = 1;
        progress.finish();
        return;
      }
    }
    BOTLOG(cp("Exportation de la journée : ") + FORMAT(EV.DATE_ENT, "@d6") + " Magasin : " +
           std::to_string(EV.CODE_MAG));
    if (DayResult result = EXPORTADD(CRCVALUE, LONGUEUR, TEST, 0); !result) {
      FAIL(day_failure(result, path));
      RECORDSTATUS = 1;
      progress.finish();
    }
  };

  if (run_error.empty()) {
    progress.open("Recherche enregistrement", cp("0% effectué"), "");
    ENTVTE.send("QUICKSCAN=on");
    CONTROLEXPORT.stream();
    progress.disable_cancel();

    while (progress.window.accept()) {
      switch (progress.window.event()) {
        case Event::kOpenWindow:
          // Step 4: every sales day, by store then date.
          ENTVTE.set(EV_K_MAG_DATE);
          if (ERRORCODE() != 0) StandardWarning(kWarnViewOpenError);
          GETNEXTRECORD();
          break;
        case Event::kTimer:
          progress.RECORDSTHISCYCLE = 0;
          while (RECORDSTATUS == 0 && progress.RECORDSTHISCYCLE < progress.RECORDSPERCYCLE) {
            PROCESSRECORD();
            if (RECORDSTATUS == 0) GETNEXTRECORD();
          }
          break;
        case Event::kAccepted:
          if (progress.cancel_pressed()) {
            LOCALRESPONSE = 2;
            progress.window.post(Event::kCloseWindow);
          }
          break;
        default: break;
      }
    }
    progress.window.close();
    // Step 6.
    ENTVTE.send("QUICKSCAN=off");
  }

  // Step 7.
  if (FILESOPENED != 0) {
    CONTROLEXPORT.flush();
    for (RecordFile* f : files) release_file(*f);
    bool closes_file = FICHIER_ASCII.Used == 1 && FICHIER_ASCII.is_open();
    release_file(FICHIER_ASCII);
    if (closes_file && ERRORCODE() != 0)
      FAIL(cp("Erreur d'écriture du fichier d'exportation ") + path + " : " + ERROR());
    release_file(MEMBRE);
  }

  // Step 8: the file is published whole, then the days it holds are recorded as
  // exported; a run that failed leaves neither.
  if (FILESOPENED != 0) {
    if (run_error.empty() && TEST == 0) {
      BOTLOG(cp("Aucune données à exporter"));
      publication.discard();
      if (!run.commit()) FAIL(cp("Erreur d'enregistrement des journées exportées : ") + ERROR());
      else if (AUTO == 0) MESSAGE(cp("Aucune données à exporter"), "Exportation des ventes");
    } else if (run_error.empty()) {
      if (!publication.publish()) {
        FAIL(cp("Erreur d'écriture du fichier d'exportation ") + path + " : " + ERROR());
      } else if (!run.commit()) {
        FAIL(cp("Erreur d'enregistrement des journées exportées : ") + ERROR());
        BOTLOG(cp("Attention : le fichier ") + path + cp(" est publié, ses journées ne sont pas marquées exportées"));
      } else if (AUTO == 0) {
        MESSAGE(cp("Exportation terminée dans le fichier ") + path, "Exportation des ventes");
      }
    }
    if (!run_error.empty()) {
      publication.discard();
      run.rollback();
      BOTLOG(cp("Exportation abandonnée : aucune journée n'est enregistrée comme exportée"));
      if (AUTO == 0) MESSAGE(run_error, "Exportation des ventes", "EXCLAMATION");
    }
  }

  // Step 9.
  GlobalRequest = saved_request;
  GlobalResponse = LOCALRESPONSE != 0 ? LOCALRESPONSE : kRequestCancelled;
}

}  // namespace plugin
