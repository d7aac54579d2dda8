// EXPORTVENTESPORT2000, the DXR export of one store: every ticket of its sales days from a date backwards as
// a ticket record and its line records, then a closing record.
#include <algorithm>
#include <string>
#include <vector>

#include "dxr/dxr_records.h"
#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/runtime/paths.h"
#include "host/runtime/text_file.h"
#include "host/store/read_batch.h"
#include "host/store/records.h"
#include "host/window/window.h"
#include "interchange/store_mapping.h"
#include "plugin/procedures.h"
#include "plugin/store_sales_walk.h"

namespace plugin {
namespace {

using namespace host;

constexpr const char* kWindowName = "ExportVenteSport2000";

// EXPORTVENTESPORT2000's run: the mapping list and the file, then the shared walk
// writing a ticket record and its line records per ticket, and the closing record.
class DxrExport : public StoreSalesWalk {
 public:
  DxrExport(int32_t DATE_FIN, int32_t NB_JOUR, int32_t CODE_MAG, uint8_t& MYERROR, std::string_view IDF)
      : StoreSalesWalk(DATE_FIN, NB_JOUR, CODE_MAG, MYERROR, kWindowName, "Hardware - Gears.ico",
                       {&DEBIT, &DETVTE, &ENTVTE, &MAGASIN, &MEMBRE}),
        IDF(IDF) {}

  void run(std::string_view DOSSIER, std::string_view MAPMAG, std::string_view CODES);

 private:
  bool day_of_store() override;
  bool ticket_begins() override;
  void detail_line() override { LIGNE(); }
  void file_closing() override { FINFICHIER(); }
  bool worth_keeping() const override { return tickets_written_ > 0; }
  void ENTETE();
  void LIGNE();
  void FINFICHIER();
  void add_record(const std::string& record);

  const std::string IDF;
  std::vector<TLISTEDONNEES> LISTEDONNEES;
  int32_t CPTADD = 0;
  DxrTicket ticket_;         // the fields the current ticket's records share
  int32_t mapped_code_ = 0;  // the store's code in the receiving network
  std::string designation_;  // the store's designation, from MAGASIN
  int32_t tickets_written_ = 0;
};

void DxrExport::run(std::string_view DOSSIER, std::string_view MAPMAG, std::string_view CODES) {
  // Preparation 1.
  LISTEDONNEES = mapping_by_store(MAPMAG);
  // Preparation 2 and 3: the file's name, then the file.
  file_.choose(DOSSIER, [&](int32_t date, int32_t time) { return dxr_file_name(IDF, date, time, CODES); });
  CPTADD = 0;
  open_files();
  // Preparation 4: the progress window, and the walk.
  walk();
}

// The store's record and its code in the mapping. A store missing from MAGASIN passes the
// day over; a Code Fourn that is not 1 to 6 digits counts as no entry, and ends the run
// after this day's header.
bool DxrExport::day_of_store() {
  MAG.CODE_MAG = EV.CODE_MAG;
  MAGASIN.get(MAG_K_CODE_MAG);
  if (read_failed(MAGASIN) || ERRORCODE() != 0) return false;
  designation_ = dxr_designation(MAG.CODE_MAG, MAG.NOM.view(), MAG.VILLE.view());
  if (!mapped_code_of(LISTEDONNEES, EV.CODE_MAG, 6, mapped_code_)) {
    BOTLOG(cp("Erreur de paramètre sur magasin ") + std::to_string(EV.CODE_MAG));
    ACTION += 1000;
    MYERROR = 1;
  }
  return true;
}

// The ticket's first detail line gives the ticket record its time (a cleared buffer when
// it has none).
bool DxrExport::ticket_begins() {
  DVT.NO_DEBIT = DEB.NO_DEBIT;
  DETVTE.get(DVT_K_NO_DEB);
  if (read_failed(DETVTE)) return false;
  if (ERRORCODE() != 0) DETVTE.clear();
  ENTETE();
  return true;
}

void DxrExport::add_record(const std::string& record) {
  if (!file_.failed()) write_line(record);
}

// The ticket record.
void DxrExport::ENTETE() {
  MEM.NO_CLIENT = static_cast<int32_t>(DEB.NO_CLIENT);
  MEM.NO_MEMBRE = DEB.NO_MEMBRE;
  MEMBRE.get(MEM_K_CLIENT_MEMBRE);
  if (read_failed(MEMBRE)) return;
  if (ERRORCODE() != 0) MEMBRE.clear();
  // The ticket's net amount: its payments less the change given back.
  int64_t amount = DEB.MONTANT1.hundredths() + DEB.MONTANT2.hundredths() + DEB.MONTANT3.hundredths() +
                   DEB.MONTANT4.hundredths() - DEB.RENDU.hundredths();
  ticket_ = dxr_ticket(DEB.CAISSE, DEB.NO_TICKET, mapped_code_, designation_, EV.DATE_ENT, MEM.NO_CARTE.units, amount);
  CPTADD += 1;
  add_record(dxr_ticket_record(ticket_, DVT.HEURE));
  ++tickets_written_;
}

// A line record.
void DxrExport::LIGNE() {
  CPTADD += 1;
  add_record(dxr_line_record(ticket_, CPTDETVTE, DVT.HEURE));
}

// The closing record.
void DxrExport::FINFICHIER() {
  CPTADD += 1;
  add_record(dxr_closing_record(IDF, CPTADD));
}

}  // namespace

void EXPORTVENTESPORT2000(int32_t DATE_FIN, int32_t NB_JOUR, int32_t CODE_MAG, uint8_t& MYERROR,
                          std::string_view DOSSIER, std::string_view MAPMAG, std::string_view IDF,
                          std::string_view CODES) {
  // The identifier and the company code are parts of the file's name: one that would
  // lead the file out of its folder, or break its name, makes no file at all.
  if (!is_plain_name_part(IDF) || !is_plain_name_part(CODES)) {
    BOTLOG(
        cp("Erreur de paramètre : identifiant de fichier ou code société invalide (ni / ni \\ ni .. ni caractère "
           "de contrôle)"));
    MYERROR = 1;
    return;
  }
  // A file without any ticket (only its closing record), or one that could not be
  // written completely, is removed; every file with tickets is kept.
  DxrExport(DATE_FIN, NB_JOUR, CODE_MAG, MYERROR, IDF).run(DOSSIER, MAPMAG, CODES);
}

}  // namespace plugin
