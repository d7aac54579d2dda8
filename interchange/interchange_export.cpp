// The interchange export of one store: its sales days from a date backwards, one line
// per detail line (or per ticket without detail lines), under the store code the
// receiving head office uses.
#include <algorithm>
#include <string>
#include <vector>

#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/dates.h"
#include "host/error_state.h"
#include "host/log_library.h"
#include "host/paths.h"
#include "host/picture.h"
#include "host/read_batch.h"
#include "host/records.h"
#include "host/text_file.h"
#include "host/window.h"
#include "interchange/interchange_format.h"
#include "interchange/store_mapping.h"
#include "plugin/procedures.h"
#include "plugin/wait_window.h"
#include "plugin/store_export_file.h"

namespace plugin {
namespace {

using namespace host;


// A 13-digit code text of the host data library as a whole number; 0 when it is not one.
std::string whole_number(std::string_view code) {
  code = clip(strip_leading(code));
  if (code.empty() || code.find_first_not_of("0123456789") != std::string_view::npos) return "0";
  size_t first = code.find_first_not_of('0');
  return first == std::string_view::npos ? "0" : std::string(code.substr(first));
}

}  // namespace

std::string EXPORTVENTE(int32_t DATE_FIN, int32_t NB_JOUR, int32_t CODE_MAG, uint8_t& MYERROR,
                        std::string_view DOSSIER, std::string_view MAPMAG) {
  std::vector<TLISTEDONNEES> LISTEDONNEES;
  std::string BUFFS;
  std::string NOMFILE;
  int32_t CPT = 0;
  int32_t CPTDETVTE = 0;
  std::string EAN = "0", GENCOD = "0";
  int32_t ACTION = 0;
  std::string TEXT;
  int64_t lines_written = 0;
  StoreExportFile file;

  // Preparation 1 and 2: the store's entry of the mapping list.
  RETURNLIST(MAPMAG, LISTEDONNEES);
  std::stable_sort(LISTEDONNEES.begin(), LISTEDONNEES.end(),
                   [](const TLISTEDONNEES& a, const TLISTEDONNEES& b) { return a.ZABO.view() < b.ZABO.view(); });
  const std::string store = std::to_string(CODE_MAG);
  auto entry = std::find_if(LISTEDONNEES.begin(), LISTEDONNEES.end(),
                            [&](const TLISTEDONNEES& e) { return e.ZABO.clipped() == store; });
  // Preparation 3. A Code Fourn that is not a code of 5 digits at most would send the
  // store's tickets under store 0 or a broken code: it counts as no entry.
  int32_t mapped = 0;
  if (entry == LISTEDONNEES.end() || !mapped_store_code(entry->FOURN.view(), 5, mapped)) {
    BOTLOG(cp("Erreur de paramètre sur magasin ") + store);
    MYERROR = 1;
    ACTION += 1000;
  }
  BUFFS = FORMAT(mapped, "@n05");

  // Preparation 4: the file's name and path.
  NOMFILE = file.choose(DOSSIER, [&](int32_t date, int32_t time) {
    return "VTEN" + BUFFS + FORMAT(date, "@d012") + FORMAT(time, "@t05") + ".txt";
  });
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

  // Preparation 5. No file is made for a store without its mapping.
  RecordFile* const files[] = {&ENTVTE, &DEBIT, &DETVTE, &EANART};
  for (RecordFile* f : files) use_file(*f);
  if (ACTION == 0 && !file.create(MYERROR)) FILE_FAILED();

  // The wait window.
  WaitWindow wait("ExportVente", "gears.gif");
  host::Window& window = wait.window;
  auto SHOWPROGRESS = [&] { wait.show_days(CPT, NB_JOUR); };

  // One line of the file from its 26 columns.
  auto WRITELINE = [&](const std::string& line) {
    if (file.add(line, MYERROR)) ++lines_written;
    else FILE_FAILED();
  };
  auto TICKET_COLUMNS = [&] {
    return FORMAT(EV.DATE_ENT, "@d6") + ";" + BUFFS + ";" + std::to_string(DEB.CAISSE) + ";" +
           std::to_string(DEB.NO_TICKET) + ";" + std::to_string(DEB.CODE_DEB) + ";" +
           interchange_amount(DEB.RENDU.hundredths()) + ";" + interchange_text(DEB.TYPE_REG1.view()) + ";" +
           interchange_amount(DEB.MONTANT1.hundredths()) + ";" + interchange_text(DEB.TYPE_REG2.view()) + ";" +
           interchange_amount(DEB.MONTANT2.hundredths()) + ";" + interchange_text(DEB.TYPE_REG3.view()) + ";" +
           interchange_amount(DEB.MONTANT3.hundredths()) + ";" + interchange_text(DEB.TYPE_REG4.view()) + ";" +
           interchange_amount(DEB.MONTANT4.hundredths()) + ";";
  };
  // Writing a detail line.
  auto WRITEDETAIL = [&] {
    CPTDETVTE += 1;
    EAN = "0";
    GENCOD = "0";
    if (DVT.TYPE == 0) {
      E_ART.EAN13 = DVT.CODE_EAN;
      EANART.get(E_ART_K_EAN13);
      if (read_failed(EANART)) return;
      if (ERRORCODE() == 0) {
        uint32_t NO_CRITMOD = E_ART.NO_CRITMOD;
        uint8_t TAILLE = E_ART.TAILLE;
        EAN = whole_number(EANZABO(NO_CRITMOD, TAILLE));
        GENCOD = whole_number(GENCODZABO(NO_CRITMOD, TAILLE));
      }
    }
    WRITELINE(TICKET_COLUMNS() + std::to_string(DVT.CODE_VEND) + ";" + std::to_string(DVT.QTE) + ";" +
              interchange_amount(DVT.PV.hundredths()) + ";" + interchange_amount(DVT.PVT.hundredths()) + ";" +
              interchange_amount(DVT.PA.hundredths()) + ";" + interchange_text(DVT.CODE_RFS.view()) + ";" + EAN +
              ";" + GENCOD + ";" + FORMAT(DVT.HEURE, "@t4") + ";" + interchange_text(DEB.LIB.view()) + ";" +
              interchange_text(DVT.LIB.view()) + ";" + std::to_string(CPTDETVTE));
  };
  // A ticket without detail lines.
  auto WRITETICKET = [&] {
    WRITELINE(TICKET_COLUMNS() + "0;0;0;0;0;;0;0;" + FORMAT(0, "@t4") + ";" + interchange_text(DEB.LIB.view()) +
              ";;0");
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
      if (CPT >= NB_JOUR) {
        ACTION += 1000;
        continue;
      }
      ENTVTE.next();
      if (read_failed(ENTVTE)) {
        continue;
      } else if (ERRORCODE() != 0) {
        ACTION += 1000;
      } else if (EV.CODE_MAG == CODE_MAG) {
        CPT += 1;
        ACTION = 2;
        DEB.NO_ENT = EV.NO_ENT;
        DEB.CAISSE = 0;
        DEB.NO_TICKET = 0;
        DEBIT.set_from(DEB_K_ENT_CAI_DEB);
        SHOWPROGRESS();
      }
    } else if (ACTION == 2) {
      DEBIT.next();
      if (read_failed(DEBIT)) {
        continue;
      } else if (ERRORCODE() != 0 || DEB.NO_ENT != EV.NO_ENT) {
        ACTION = 1;
      } else {
        ACTION = 3;
        DVT.NO_DEBIT = DEB.NO_DEBIT;
        DETVTE.set_from(DVT_K_NO_DEB);
        CPTDETVTE = 0;
        SHOWPROGRESS();
      }
    } else if (ACTION == 3) {
      DETVTE.next();
      if (read_failed(DETVTE)) {
        continue;
      } else if (ERRORCODE() == 0 && DVT.NO_DEBIT == DEB.NO_DEBIT) {
        WRITEDETAIL();
        SHOWPROGRESS();
      } else {
        ACTION = 2;
        if (CPTDETVTE == 0) WRITETICKET();
      }
    } else if (ACTION >= 1000 && ACTION <= 2000) {
      // Closing the file reports what could not be written.
      file.close(MYERROR);
      ACTION += 2000;
      SHOWPROGRESS();
    } else {
      window.post(Event::kCloseWindow);
    }
  }

  for (RecordFile* f : files) release_file(*f);
  wait.close();
  // A file to which nothing at all was written is removed, and so is one that could not
  // be written completely (the other office must not load half a store); a complete file
  // with lines is kept.
  file.finish(lines_written > 0, MYERROR);
  return file.name();
}

}  // namespace plugin
