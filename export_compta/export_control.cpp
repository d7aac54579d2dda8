// The unattended control of the accounting export: days never exported are exported,
// days changed since their export are reported.
#include <cstdint>
#include <limits>
#include <string>

#include "export_compta/checksum.h"
#include "export_compta/export_process.h"
#include "export_compta/export_writer.h"
#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/error_state.h"
#include "host/log_library.h"
#include "host/picture.h"
#include "host/read_batch.h"
#include "host/records.h"
#include "plugin/procedures.h"
#include "plugin/progress_window.h"

namespace plugin {

using namespace host;

void CONTROLEXPORTVTE(uint8_t& MYERROR, uint8_t* TMAG, uint8_t SELM, std::string_view DOSSIER) {
  uint32_t CRCVALUE = 0;
  uint32_t LONGUEUR = 0;
  uint8_t TEST = 0;
  uint8_t RECORDSTATUS = 0;
  // MEMBRE is opened too, so that the checksums read the tickets' members as the export
  // wrote them.
  RecordFile* const files[] = {&ARTICLE, &BANK, &DEBIT, &DETVTE, &EANART, &ENTVTE, &MAGASIN, &MEMBRE};

  // Step 1.
  for (RecordFile* f : files) use_file(*f);
  CheckOpen(CONTROLEXPORT, 1);
  INITCRC32(GTABLE32);

  // Step 2.
  ProgressWindow progress;
  progress.RECORDSTOPROCESS = static_cast<int32_t>(ENTVTE.records());
  progress.RECORDSPERCYCLE = 25;
  progress.RECORDSPROCESSED = 0;
  progress.open("Recherche enregistrement", cp("0% effectué"), "");
  progress.set_user_text("Control des ventes");
  ENTVTE.send("QUICKSCAN=on");
  progress.disable_cancel();

  // Step 3.
  int32_t DATEMIN = std::numeric_limits<int32_t>::max();
  int32_t DATEMAX = std::numeric_limits<int32_t>::min();
  uint8_t TESTDATE = 0;

  // A read error ends the walk as an error of the control: the days after it were not
  // controlled.
  auto GETNEXTRECORD = [&] {
    if (progress.read_next(ENTVTE)) return;
    RECORDSTATUS = 1;
    if (!progress.read_error().empty()) {
      MYERROR = 1;
      BOTLOG(progress.read_error());
    }
  };

  // Step 5: one sales day.
  auto PROCESSRECORD = [&] {
    if (SELM != 0 && (EV.CODE_MAG >= 1000 || TMAG[EV.CODE_MAG] != 1)) return;
    EX.NO_ENT = EV.NO_ENT;
    CONTROLEXPORT.get(EX_K_NO_ENT);
    if (ERRORCODE() != 0 && ERRORCODE() != kRecordNotFound) {
      MYERROR = 1;
      BOTLOG(cp("Erreur de lecture de la journée : ") + FORMAT(EV.DATE_ENT, "@d6") + " Magasin : " +
             std::to_string(EV.CODE_MAG) + " : " + ERROR());
      return;
    }
    if (ERRORCODE() != 0) {
      DATEMIN = std::min(DATEMIN, EV.DATE_ENT);
      DATEMAX = std::max(DATEMAX, EV.DATE_ENT);
      TESTDATE = 1;
      return;
    }
    CRCVALUE = 0;
    if (!EXPORTADD(CRCVALUE, LONGUEUR, TEST, 1)) {
      // Part of the day could not be read: its values say nothing about a change.
      MYERROR = 1;
      BOTLOG(cp("Erreur de lecture de la journée : ") + FORMAT(EV.DATE_ENT, "@d6") + " Magasin : " +
             std::to_string(EV.CODE_MAG) + " : " + ERROR());
      return;
    }
    if (CRCVALUE != EX.CRC32 || LONGUEUR != EX.LONGUEUR) {
      MYERROR = 1;
      BOTLOG(cp("Attention : La jounée du ") + FORMAT(EV.DATE_ENT, "@d6") + " du magasin : " +
             std::to_string(EV.CODE_MAG) + cp(" a été modifié. Mais elle n'est pas ré-exportée."));
    }
  };

  while (progress.window.accept()) {
    switch (progress.window.event()) {
      case Event::kOpenWindow:
        // Step 4.
        ENTVTE.set(EV_K_DATE_MAG);
        if (ERRORCODE() != 0) StandardWarning(kWarnViewOpenError);
        GETNEXTRECORD();
        break;
      case Event::kTimer: {
        ReadBatch batch;  // the batch's checksums read under one snapshot
        progress.RECORDSTHISCYCLE = 0;
        while (RECORDSTATUS == 0 && progress.RECORDSTHISCYCLE < progress.RECORDSPERCYCLE) {
          PROCESSRECORD();
          GETNEXTRECORD();
        }
        break;
      }
      default: break;
    }
  }
  progress.window.close();
  // Step 7.
  ENTVTE.send("QUICKSCAN=off");

  // Step 8.
  if (TESTDATE == 1) {
    EXPORTVTE(DATEMIN, DATEMAX, TMAG, SELM, 1, clip(DOSSIER), MYERROR, 1);
  } else {
    BOTLOG(cp("Aucune vente à exporter"));
  }

  // Step 9.
  for (RecordFile* f : files) release_file(*f);
  CONTROLEXPORT.close();
}

}  // namespace plugin
