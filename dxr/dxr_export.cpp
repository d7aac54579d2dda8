// The DXR export of one store: every ticket of its sales days from a date backwards as
// a ticket record and its line records, then a closing record.
#include <algorithm>
#include <string>
#include <vector>

#include "dxr/dxr_records.h"
#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/dates.h"
#include "host/error_state.h"
#include "host/log_library.h"
#include "host/paths.h"
#include "host/read_batch.h"
#include "host/records.h"
#include "host/text_file.h"
#include "host/window.h"
#include "interchange/store_mapping.h"
#include "plugin/procedures.h"
#include "plugin/wait_window.h"
#include "plugin/store_export_file.h"

namespace plugin {
namespace {

using namespace host;

constexpr const char* kWindowName = "ExportVenteSport2000";

}  // namespace

void EXPORTVENTESPORT2000(int32_t DATE_FIN, int32_t NB_JOUR, int32_t CODE_MAG, uint8_t& MYERROR,
                          std::string_view DOSSIER, std::string_view MAPMAG, std::string_view IDF,
                          std::string_view CODES) {
  std::vector<TLISTEDONNEES> LISTEDONNEES;
  std::string NOMFILE;
  int32_t ACTION = 0;
  int32_t CPT = 0;
  int32_t CPTDETVTE = 0;
  int32_t CPTADD = 0;
  std::string TEXT;
  DxrTicket ticket;           // the fields the current ticket's records share
  int32_t mapped_code = 0;    // the store's code in the receiving network
  std::string designation;    // the store's designation, from MAGASIN
  int32_t tickets_written = 0;
  StoreExportFile file;

  // The identifier and the company code are parts of the file's name: one that would
  // lead the file out of its folder, or break its name, makes no file at all.
  if (!is_plain_name_part(IDF) || !is_plain_name_part(CODES)) {
    BOTLOG(cp("Erreur de paramètre : identifiant de fichier ou code société invalide (ni / ni \\ ni .. ni caractère "
              "de contrôle)"));
    MYERROR = 1;
    return;
  }
  // Preparation 1.
  RETURNLIST(MAPMAG, LISTEDONNEES);
  std::stable_sort(LISTEDONNEES.begin(), LISTEDONNEES.end(),
                   [](const TLISTEDONNEES& a, const TLISTEDONNEES& b) { return a.ZABO.view() < b.ZABO.view(); });

  // Preparation 2 and 3: the file's name, then the file.
  NOMFILE = file.choose(DOSSIER, [&](int32_t date, int32_t time) { return dxr_file_name(IDF, date, time, CODES); });
  CPTADD = 0;
  RecordFile* const files[] = {&DEBIT, &DETVTE, &ENTVTE, &MAGASIN, &MEMBRE};
  for (RecordFile* f : files) use_file(*f);
  // A file that cannot be created or written ends the export.
  auto FILE_FAILED = [&] {
    if (ACTION < 1000) ACTION += 1000;
  };
  // A read that failed (not the end of a walk, not an absent record) ends the export
  // too: the file would lack what could not be read.
  auto read_failed = [&](const RecordFile& walked) {
    if (!file.abandon_on_read_failure(walked, MYERROR)) return false;
    FILE_FAILED();
    return true;
  };
  if (!file.create(MYERROR)) FILE_FAILED();

  // Preparation 4: the progress window.
  WaitWindow wait(kWindowName, "Hardware - Gears.ico");
  host::Window& window = wait.window;
  auto SHOWPROGRESS = [&] { wait.show_days(CPT, NB_JOUR); };
  auto ADD = [&](const std::string& record) {
    if (!file.failed() && !file.add(record, MYERROR)) FILE_FAILED();
  };
  // The ticket record.
  auto ENTETE = [&] {
    MEM.NO_CLIENT = static_cast<int32_t>(DEB.NO_CLIENT);
    MEM.NO_MEMBRE = DEB.NO_MEMBRE;
    MEMBRE.get(MEM_K_CLIENT_MEMBRE);
    if (read_failed(MEMBRE)) return;
    if (ERRORCODE() != 0) MEMBRE.clear();
    // The ticket's net amount: its payments less the change given back.
    int64_t amount = DEB.MONTANT1.hundredths() + DEB.MONTANT2.hundredths() + DEB.MONTANT3.hundredths() +
                     DEB.MONTANT4.hundredths() - DEB.RENDU.hundredths();
    ticket = dxr_ticket(DEB.CAISSE, DEB.NO_TICKET, mapped_code, designation, EV.DATE_ENT, MEM.NO_CARTE.units, amount);
    CPTADD += 1;
    ADD(dxr_ticket_record(ticket, DVT.HEURE));
    ++tickets_written;
  };
  // A line record.
  auto LIGNE = [&] {
    CPTADD += 1;
    ADD(dxr_line_record(ticket, CPTDETVTE, DVT.HEURE));
  };
  // The closing record.
  auto FINFICHIER = [&] {
    CPTADD += 1;
    ADD(dxr_closing_record(IDF, CPTADD));
  };

  wait.open();
  // The walk reads the store's days under one snapshot: the file shows one state of the
  // records, and the many reads share one read transaction.
  ReadBatch snapshot;
  while (window.accept()) {
    if (window.event() != Event::kTimer) continue;
    if (ACTION == 0) {
      TEXT = "Exportation des ventes";
      wait.set_text(TEXT);
      EV.DATE_ENT = DATE_FIN;
      EV.CODE_MAG = 0;
      ENTVTE.set_from(EV_K_DATE_MAG);
      CPT = 0;
      ACTION = 1;
      SHOWPROGRESS();
    } else if (ACTION == 1) {
      // The next sales-day header of the store.
      if (CPT >= NB_JOUR) {
        ACTION += 1000;
        continue;
      }
      ENTVTE.next();
      if (read_failed(ENTVTE)) continue;
      if (ERRORCODE() != 0) {
        ACTION += 1000;
        continue;
      }
      if (EV.CODE_MAG != CODE_MAG) continue;
      MAG.CODE_MAG = EV.CODE_MAG;
      MAGASIN.get(MAG_K_CODE_MAG);
      if (read_failed(MAGASIN)) continue;
      if (ERRORCODE() != 0) continue;
      designation = dxr_designation(MAG.CODE_MAG, MAG.NOM.view(), MAG.VILLE.view());
      // A Code Fourn that is not 1 to 6 digits counts as no entry.
      const std::string store = std::to_string(EV.CODE_MAG);
      auto entry = std::find_if(LISTEDONNEES.begin(), LISTEDONNEES.end(),
                                [&](const TLISTEDONNEES& e) { return e.ZABO.clipped() == store; });
      if (entry == LISTEDONNEES.end() || !mapped_store_code(entry->FOURN.view(), 6, mapped_code)) {
        BOTLOG(cp("Erreur de paramètre sur magasin ") + store);
        ACTION += 1000;
        MYERROR = 1;
      }
      CPT += 1;
      ACTION += 1;
      DEB.NO_ENT = EV.NO_ENT;
      DEB.CAISSE = 0;
      DEB.NO_TICKET = 0;
      DEBIT.set_from(DEB_K_ENT_CAI_DEB);
      SHOWPROGRESS();
    } else if (ACTION == 2) {
      // The next ticket of the day.
      DEBIT.next();
      if (read_failed(DEBIT)) continue;
      if (ERRORCODE() != 0 || DEB.NO_ENT != EV.NO_ENT) {
        ACTION -= 1;
        continue;
      }
      DVT.NO_DEBIT = DEB.NO_DEBIT;
      DETVTE.set_from(DVT_K_NO_DEB);
      DETVTE.next();
      if (read_failed(DETVTE)) continue;
      if (ERRORCODE() != 0 || DVT.NO_DEBIT != DEB.NO_DEBIT) DETVTE.clear();
      ENTETE();
      ACTION += 1;
      DVT.NO_DEBIT = DEB.NO_DEBIT;
      DETVTE.set_from(DVT_K_NO_DEB);
      CPTDETVTE = 0;
      SHOWPROGRESS();
    } else if (ACTION == 3) {
      // The next detail line of the ticket.
      DETVTE.next();
      if (read_failed(DETVTE)) continue;
      if (ERRORCODE() == 0 && DVT.NO_DEBIT == DEB.NO_DEBIT) {
        CPTDETVTE += 1;
        LIGNE();
        SHOWPROGRESS();
      } else {
        ACTION -= 1;
      }
    } else if (ACTION >= 1000 && ACTION <= 2000) {
      FINFICHIER();
      file.close(MYERROR);
      ACTION += 2000;
      SHOWPROGRESS();
    } else {
      window.post(Event::kCloseWindow);
    }
  }

  for (RecordFile* f : files) release_file(*f);
  wait.close();
  // A file without any ticket (only its closing record), or one that could not be
  // written completely, is removed; every file with tickets is kept.
  file.finish(tickets_written > 0, MYERROR);
}

}  // namespace plugin
