#include "export_compta/export_process.h"

#include <string>

#include "export_compta/export_writer.h"
#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/error_state.h"
#include "host/globals.h"
#include "host/log_library.h"
#include "host/paths.h"
#include "host/picture.h"
#include "host/records.h"
#include "host/text_file.h"
#include "plugin/progress_window.h"

namespace plugin {

using namespace host;

void EXPORTVTE(int32_t DATED, int32_t DATEF, const uint8_t* TMAG, uint8_t SELM, uint8_t NEPAS,
               std::string_view FNOM, uint8_t& ERREUR, uint8_t AUTO) {
  uint32_t CRCVALUE = 0;
  uint32_t LONGUEUR = 0;
  uint8_t TEST = 0;
  uint8_t RECORDSTATUS = 0;
  int32_t LOCALRESPONSE = 0;
  int32_t FILESOPENED = 0;
  // The reason the export file could not be created or written, when it could not.
  std::string file_error;
  int days_recorded = 0;

  RecordFile* const files[] = {&ARTICLE, &BANK, &DEBIT, &DETVTE, &ENTVTE};

  // Step 1.
  NAME_ASCII = FNOM;
  const std::string path(NAME_ASCII.clipped());
  BOTLOG("Exportation des ventes du " + FORMAT(DATED, "@d6") + " au " + FORMAT(DATEF, "@d6") + " dans le fichier " +
         path);
  const int32_t saved_request = GlobalRequest;
  LOCALRESPONSE = 2;
  GlobalRequest = 0;
  GlobalResponse = 0;

  // Step 2: the record files, then the export file (created when missing, lines added
  // at its end), then MEMBRE.
  for (RecordFile* f : files) use_file(*f);
  // A file of that name that exists already is only added to, never erased.
  const bool file_existed = file_exists(path);
  bool opens_file = FICHIER_ASCII.Used == 0;
  use_file(FICHIER_ASCII);
  if (opens_file && !FICHIER_ASCII.is_open()) {
    file_error = cp("Erreur de création du fichier d'exportation ") + path + " : " + ERROR();
    BOTLOG(file_error);
    ERREUR = 1;
  }
  use_file(MEMBRE);
  FILESOPENED = 1;

  // Step 3: the progress window.
  ProgressWindow progress;
  progress.RECORDSTOPROCESS = static_cast<int32_t>(ENTVTE.records());
  progress.RECORDSPERCYCLE = 25;
  progress.RECORDSPROCESSED = 0;
  progress.PERCENTPROGRESS = 0;

  // Reads the next sales day; at the end of the file (or on a read error) the walk is
  // complete.
  auto GETNEXTRECORD = [&] {
    if (progress.read_next(ENTVTE)) return;
    RECORDSTATUS = 1;
    LOCALRESPONSE = 1;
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
    }
    BOTLOG(cp("Exportation de la journée : ") + FORMAT(EV.DATE_ENT, "@d6") + " Magasin : " +
           std::to_string(EV.CODE_MAG));
    if (EXPORTADD(CRCVALUE, LONGUEUR, TEST, 0)) {
      ++days_recorded;
    } else {
      // The file cannot take more lines (disk full, ...): the days before this one are
      // complete in it and recorded; this one is not recorded, and the run stops here.
      file_error = cp("Erreur d'écriture du fichier d'exportation ") + path + " : " + ERROR();
      BOTLOG(file_error);
      ERREUR = 1;
      RECORDSTATUS = 1;
      progress.finish();
    }
  };

  if (file_error.empty()) {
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
    if (closes_file && ERRORCODE() != 0 && file_error.empty()) {
      file_error = cp("Erreur d'écriture du fichier d'exportation ") + path + " : " + ERROR();
      BOTLOG(file_error);
      ERREUR = 1;
    }
    release_file(MEMBRE);
  }

  // Step 8.
  if (FILESOPENED != 0) {
    if (!file_error.empty()) {
      // The file keeps the days completely written before the failure: they are
      // recorded as exported, so it is erased only when it holds none.
      if (days_recorded == 0 && !file_existed) FICHIER_ASCII.remove();
      if (AUTO == 0) MESSAGE(file_error, "Exportation des ventes", "EXCLAMATION");
    } else if (TEST == 0) {
      BOTLOG(cp("Aucune données à exporter"));
      if (!file_existed) FICHIER_ASCII.remove();
      if (AUTO == 0) MESSAGE(cp("Aucune données à exporter"), "Exportation des ventes");
    } else if (AUTO == 0) {
      MESSAGE(cp("Exportation terminée dans le fichier ") + path, "Exportation des ventes");
    }
  }

  // Step 9.
  GlobalRequest = saved_request;
  GlobalResponse = LOCALRESPONSE != 0 ? LOCALRESPONSE : kRequestCancelled;
}

}  // namespace plugin
