#include "interchange/debit_sync.h"

#include <string>

#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/error_state.h"
#include "host/globals.h"
#include "host/log_library.h"
#include "host/picture.h"
#include "host/records.h"
#include "plugin/progress_window.h"

namespace plugin {

using namespace host;

bool CONTROLVENTE(const TLISTEJOURNEE& LISTEJOURNEE, uint8_t& MYERROR) {
  uint8_t RECORDSTATUS = 0;
  bool failed = false;
  int32_t LOCALRESPONSE = 2;
  // Amounts are added up exactly, in hundredths: a sum of binary floating-point amounts
  // would differ from the ticket's payments by a rounding error and report a false
  // mismatch. The realised amount is stored in its 4-byte floating-point field.
  int64_t TOTAL = 0;
  int64_t REALISE = 0;

  // Step 1.
  RecordFile* const files[] = {&DEBIT, &DETVTE, &ENTVTE, &OBJECTIF};
  for (RecordFile* f : files) use_file(*f);
  ProgressWindow progress;
  progress.RECORDSTOPROCESS = static_cast<int32_t>(ENTVTE.bytes());
  progress.RECORDSPERCYCLE = 1000;
  progress.open("Recherche enregistrement", cp("0% effectué"), "");
  ENTVTE.send("QUICKSCAN=on");

  // A failed read or write ends the walk as a failure of the run.
  auto fail = [&](const std::string& text) {
    if (failed) return;
    failed = true;
    BOTLOG(text);
    MYERROR = 1;
    RECORDSTATUS = 1;
    progress.finish();
  };
  auto read_failed = [&](const RecordFile& file) {
    if (!is_read_failure(ERRORCODE())) return false;
    fail(read_error_text(file.name(), ERROR()));
    return true;
  };
  auto GETNEXTRECORD = [&] {
    if (failed || progress.read_next(ENTVTE, ENTVTE.record_bytes())) return;
    RECORDSTATUS = 1;
    LOCALRESPONSE = 1;
    if (!progress.read_error().empty()) fail(progress.read_error());
  };

  // Step 3: one sales day.
  auto PROCESSRECORD = [&] {
    if (!LISTEJOURNEE.count({EV.CODE_MAG, EV.DATE_ENT})) return;
    OBJECTIF.clear();
    OBJ.DATE = EV.DATE_ENT;
    OBJ.CODE_MAG = EV.CODE_MAG;
    OBJECTIF.get(OBJ_K_DATE_MAG);
    if (read_failed(OBJECTIF)) return;
    if (ERRORCODE() != 0) {
      OBJECTIF.clear();
      OBJ.DATE = EV.DATE_ENT;
      OBJ.CODE_MAG = EV.CODE_MAG;
      OBJECTIF.add();
      if (ERRORCODE() != 0) return fail("Erreur objectif " + ERROR());
    }
    REALISE = 0;
    DEBIT.clear();
    DEB.NO_ENT = EV.NO_ENT;
    DEBIT.set_from(DEB_K_ENT_CAI_DEB);
    for (DEBIT.next(); ERRORCODE() == 0 && DEB.NO_ENT == EV.NO_ENT; DEBIT.next()) {
      TOTAL = 0;
      DVT.NO_DEBIT = DEB.NO_DEBIT;
      DETVTE.set_from(DVT_K_NO_DEB);
      for (DETVTE.next(); ERRORCODE() == 0 && DVT.NO_DEBIT == DEB.NO_DEBIT; DETVTE.next()) {
        TOTAL += DVT.PVT.hundredths();
        REALISE += DVT.PVT.hundredths();
      }
      if (read_failed(DETVTE)) return;
      // The change given back is not a sale: it is not part of the realised amount.
      int64_t expected = DEB.MONTANT1.hundredths() + DEB.MONTANT2.hundredths() + DEB.MONTANT3.hundredths() +
                         DEB.MONTANT4.hundredths() - DEB.RENDU.hundredths();
      if (expected != TOTAL) {
        BOTLOG(cp("Erreur de synchro débit de la Vente du ") + FORMAT(EV.DATE_ENT, "@d6") + " magasin " +
               std::to_string(EV.CODE_MAG) + " caisse " + std::to_string(DEB.CAISSE) + cp(" débit ") +
               std::to_string(DEB.NO_TICKET));
        MYERROR = 1;
      }
    }
    if (read_failed(DEBIT)) return;
    // Step 3.4.
    OBJ.REALISE = static_cast<float>(double(REALISE) / 100.0);
    OBJECTIF.put();
    if (ERRORCODE() != 0) fail("Erreur objectif " + ERROR());
  };

  while (progress.window.accept()) {
    switch (progress.window.event()) {
      case Event::kOpenWindow:
        // Step 2: every sales day, in record order.
        ENTVTE.set();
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

  // Step 4.
  ENTVTE.send("QUICKSCAN=off");
  for (RecordFile* f : files) release_file(*f);
  GlobalResponse = LOCALRESPONSE;
  return !failed;
}

}  // namespace plugin
