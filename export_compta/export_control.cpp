// The unattended control of the accounting export: days never exported are exported,
// days changed since their export are reported.
#include <cstdint>
#include <limits>
#include <string>

#include "export_compta/checksum.h"
#include "export_compta/export_process.h"
#include "export_compta/export_writer.h"
#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/base/picture.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/store/read_batch.h"
#include "host/store/records.h"
#include "plugin/procedures.h"
#include "plugin/progress_window.h"

namespace plugin {

using namespace host;

namespace {

// MEMBRE is opened too, so that the checksums read the tickets' members as the export
// wrote them.

// CONTROLEXPORTVTE's run: its methods are the steps (files and progress window, the walk
// over the sales days, one day, the export of the days never exported, closing).
class ExportControl {
 public:
  ExportControl(uint8_t& MYERROR, uint8_t* TMAG, uint8_t SELM, std::string_view DOSSIER)
      : MYERROR(MYERROR), TMAG(TMAG), SELM(SELM), DOSSIER(DOSSIER) {}
  void run();

 private:
  void open();
  void walk();
  void GETNEXTRECORD();
  void control_day();
  void day_error();
  void close();

  uint8_t& MYERROR;
  uint8_t* const TMAG;
  const uint8_t SELM;
  const std::string DOSSIER;
  uint32_t CRCVALUE = 0;
  uint32_t LONGUEUR = 0;
  uint8_t TEST = 0;
  uint8_t RECORDSTATUS = 0;
  // Step 3: the range of the days never exported.
  int32_t DATEMIN = std::numeric_limits<int32_t>::max();
  int32_t DATEMAX = std::numeric_limits<int32_t>::min();
  uint8_t TESTDATE = 0;
  FilesInUse files_;
  ProgressWindow progress_;
};

void ExportControl::run() {
  open();
  walk();
  // Step 8.
  if (TESTDATE == 1)
    EXPORTVTE(DATEMIN, DATEMAX, TMAG, SELM, 1, clip(DOSSIER), MYERROR, 1);
  else
    BOTLOG(cp("Aucune vente à exporter"));
  close();
}

// Steps 1 and 2.
void ExportControl::open() {
  files_.use({&ARTICLE, &BANK, &DEBIT, &DETVTE, &EANART, &ENTVTE, &MAGASIN, &MEMBRE});
  CheckOpen(CONTROLEXPORT, 1);
  progress_.RECORDSTOPROCESS = static_cast<int32_t>(ENTVTE.records());
  progress_.RECORDSPERCYCLE = 25;
  progress_.RECORDSPROCESSED = 0;
  progress_.open("Recherche enregistrement", cp("0% effectué"), "");
  progress_.set_user_text("Control des ventes");
  ENTVTE.send("QUICKSCAN=on");
  progress_.disable_cancel();
}

// Steps 4 to 7: every sales day by date then store, in batches on the window's timer.
void ExportControl::walk() {
  auto first_day = [this] {
    ENTVTE.set(EV_K_DATE_MAG);
    if (ERRORCODE() != 0) StandardWarning(kWarnViewOpenError);
    GETNEXTRECORD();
  };
  auto days_of_one_cycle = [this] {
    ReadBatch batch;  // the batch's checksums read under one snapshot
    progress_.RECORDSTHISCYCLE = 0;
    while (RECORDSTATUS == 0 && progress_.RECORDSTHISCYCLE < progress_.RECORDSPERCYCLE) {
      control_day();
      GETNEXTRECORD();
    }
  };
  // The control cannot be cancelled (its cancel control is disabled).
  progress_.run(first_day, days_of_one_cycle, [] {});
  progress_.window.close();
  ENTVTE.send("QUICKSCAN=off");
}

// A read error ends the walk as an error of the control: the days after it were not
// controlled.
void ExportControl::GETNEXTRECORD() {
  if (progress_.read_next(ENTVTE)) return;
  RECORDSTATUS = 1;
  if (!progress_.read_error().empty()) {
    MYERROR = 1;
    BOTLOG(progress_.read_error());
  }
}

// Step 5: one sales day. A day never exported widens the range to export; an exported
// day whose checksum or length changed is reported.
void ExportControl::control_day() {
  if (SELM != 0 && (EV.CODE_MAG >= 1000 || TMAG[EV.CODE_MAG] != 1)) return;
  EX.NO_ENT = EV.NO_ENT;
  CONTROLEXPORT.get(EX_K_NO_ENT);
  if (ERRORCODE() != 0 && ERRORCODE() != kRecordNotFound) return day_error();
  if (ERRORCODE() != 0) {
    DATEMIN = std::min(DATEMIN, EV.DATE_ENT);
    DATEMAX = std::max(DATEMAX, EV.DATE_ENT);
    TESTDATE = 1;
    return;
  }
  CRCVALUE = 0;
  // Part of the day that could not be read: its values say nothing about a change.
  if (!EXPORTADD(CRCVALUE, LONGUEUR, TEST, 1)) return day_error();
  if (CRCVALUE != EX.CRC32 || LONGUEUR != EX.LONGUEUR) {
    MYERROR = 1;
    BOTLOG(cp("Attention : La jounée du ") + FORMAT(EV.DATE_ENT, "@d6") +
           " du magasin : " + std::to_string(EV.CODE_MAG) + cp(" a été modifié. Mais elle n'est pas ré-exportée."));
  }
}

void ExportControl::day_error() {
  MYERROR = 1;
  BOTLOG(cp("Erreur de lecture de la journée : ") + FORMAT(EV.DATE_ENT, "@d6") +
         " Magasin : " + std::to_string(EV.CODE_MAG) + " : " + ERROR());
}

// Step 9.
void ExportControl::close() {
  files_.release();
  CONTROLEXPORT.close();
}

}  // namespace

void CONTROLEXPORTVTE(uint8_t& MYERROR, uint8_t* TMAG, uint8_t SELM, std::string_view DOSSIER) {
  ExportControl(MYERROR, TMAG, SELM, DOSSIER).run();
}

}  // namespace plugin
