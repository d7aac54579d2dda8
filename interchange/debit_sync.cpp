// CONTROLVENTE, the debit synchronisation of the days an import changed (DebitSync,
// its steps and its GETNEXTRECORD).
#include "interchange/debit_sync.h"

#include <string>

#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/base/globals.h"
#include "host/base/picture.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/store/records.h"
#include "plugin/progress_window.h"

namespace plugin {

using namespace host;

namespace {

// CONTROLVENTE's run: its methods are the steps (files and progress window, the walk over
// the sales days, one changed day and its tickets, closing).
class DebitSync {
 public:
  DebitSync(const TLISTEJOURNEE& LISTEJOURNEE, uint8_t& MYERROR) : LISTEJOURNEE(LISTEJOURNEE), MYERROR(MYERROR) {}
  bool run();

 private:
  void open();
  void walk();
  void GETNEXTRECORD();
  void synchronise_day();
  bool fetch_objective();
  void check_ticket();
  void fail(const std::string& text);
  bool read_failed(const RecordFile& file);

  const TLISTEJOURNEE& LISTEJOURNEE;
  uint8_t& MYERROR;
  uint8_t RECORDSTATUS = 0;
  bool failed_ = false;
  int32_t LOCALRESPONSE = 2;
  // Amounts are added up exactly, in hundredths: a sum of binary floating-point amounts
  // would differ from the ticket's payments by a rounding error and report a false
  // mismatch. The realised amount is stored in its 4-byte floating-point field.
  int64_t TOTAL = 0;
  int64_t REALISE = 0;
  FilesInUse files_;
  ProgressWindow progress_;
};

bool DebitSync::run() {
  open();
  walk();
  // Step 4.
  ENTVTE.send("QUICKSCAN=off");
  files_.release();
  GlobalResponse = LOCALRESPONSE;
  return !failed_;
}

// Step 1.
void DebitSync::open() {
  files_.use({&DEBIT, &DETVTE, &ENTVTE, &OBJECTIF});
  progress_.RECORDSTOPROCESS = static_cast<int32_t>(ENTVTE.bytes());
  progress_.RECORDSPERCYCLE = 1000;
  progress_.open("Recherche enregistrement", cp("0% effectué"), "");
  ENTVTE.send("QUICKSCAN=on");
}

// Step 2: every sales day, in record order, in batches on the window's timer.
void DebitSync::walk() {
  auto first_day = [this] {
    ENTVTE.set();
    if (ERRORCODE() != 0) StandardWarning(kWarnViewOpenError);
    GETNEXTRECORD();
  };
  auto days_of_one_cycle = [this] {
    progress_.RECORDSTHISCYCLE = 0;
    while (RECORDSTATUS == 0 && progress_.RECORDSTHISCYCLE < progress_.RECORDSPERCYCLE) {
      synchronise_day();
      if (RECORDSTATUS == 0) GETNEXTRECORD();
    }
  };
  progress_.run(first_day, days_of_one_cycle, [this] { LOCALRESPONSE = 2; });
  progress_.window.close();
}

void DebitSync::GETNEXTRECORD() {
  if (failed_ || progress_.read_next(ENTVTE, ENTVTE.record_bytes())) return;
  RECORDSTATUS = 1;
  LOCALRESPONSE = 1;
  if (!progress_.read_error().empty()) fail(progress_.read_error());
}

// Step 3: one sales day of LISTEJOURNEE: its tickets checked, its realised amount
// written into its objective.
void DebitSync::synchronise_day() {
  if (!LISTEJOURNEE.count({EV.CODE_MAG, EV.DATE_ENT})) return;
  if (!fetch_objective()) return;
  REALISE = 0;
  DEBIT.clear();
  DEB.NO_ENT = EV.NO_ENT;
  DEBIT.set_from(DEB_K_ENT_CAI_DEB);
  for (DEBIT.next(); ERRORCODE() == 0 && DEB.NO_ENT == EV.NO_ENT; DEBIT.next()) {
    check_ticket();
    if (failed_) return;
  }
  if (read_failed(DEBIT)) return;
  // Step 3.4.
  OBJ.REALISE = static_cast<float>(double(REALISE) / 100.0);
  OBJECTIF.put();
  if (ERRORCODE() != 0) fail("Erreur objectif " + ERROR());
}

// The day's objective in the OBJECTIF buffer, made when missing; false on failure.
bool DebitSync::fetch_objective() {
  OBJECTIF.clear();
  OBJ.DATE = EV.DATE_ENT;
  OBJ.CODE_MAG = EV.CODE_MAG;
  OBJECTIF.get(OBJ_K_DATE_MAG);
  if (read_failed(OBJECTIF)) return false;
  if (ERRORCODE() == 0) return true;
  OBJECTIF.clear();
  OBJ.DATE = EV.DATE_ENT;
  OBJ.CODE_MAG = EV.CODE_MAG;
  OBJECTIF.add();
  if (ERRORCODE() != 0) return fail("Erreur objectif " + ERROR()), false;
  return true;
}

// The ticket in DEB: its lines' total against its payments (the change given back is not
// a sale: it is not part of the realised amount).
void DebitSync::check_ticket() {
  TOTAL = 0;
  DVT.NO_DEBIT = DEB.NO_DEBIT;
  DETVTE.set_from(DVT_K_NO_DEB);
  for (DETVTE.next(); ERRORCODE() == 0 && DVT.NO_DEBIT == DEB.NO_DEBIT; DETVTE.next()) {
    TOTAL += DVT.PVT.hundredths();
    REALISE += DVT.PVT.hundredths();
  }
  if (read_failed(DETVTE)) return;
  int64_t expected = DEB.MONTANT1.hundredths() + DEB.MONTANT2.hundredths() + DEB.MONTANT3.hundredths() +
                     DEB.MONTANT4.hundredths() - DEB.RENDU.hundredths();
  if (expected == TOTAL) return;
  BOTLOG(cp("Erreur de synchro débit de la Vente du ") + FORMAT(EV.DATE_ENT, "@d6") + " magasin " +
         std::to_string(EV.CODE_MAG) + " caisse " + std::to_string(DEB.CAISSE) + cp(" débit ") +
         std::to_string(DEB.NO_TICKET));
  MYERROR = 1;
}

// A failed read or write ends the walk as a failure of the run.
void DebitSync::fail(const std::string& text) {
  if (failed_) return;
  failed_ = true;
  BOTLOG(text);
  MYERROR = 1;
  RECORDSTATUS = 1;
  progress_.finish();
}

bool DebitSync::read_failed(const RecordFile& file) {
  if (!is_read_failure(ERRORCODE())) return false;
  fail(read_error_text(file.name(), ERROR()));
  return true;
}

}  // namespace

bool CONTROLVENTE(const TLISTEJOURNEE& LISTEJOURNEE, uint8_t& MYERROR) {
  return DebitSync(LISTEJOURNEE, MYERROR).run();
}

}  // namespace plugin
