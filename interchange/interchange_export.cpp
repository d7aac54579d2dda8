// EXPORTVENTE, the interchange export of one store: its sales days from a date backwards, one line
// per detail line (or per ticket without detail lines), under the store code the
// receiving head office uses.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/base/picture.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/runtime/paths.h"
#include "host/runtime/text_file.h"
#include "host/store/read_batch.h"
#include "host/store/records.h"
#include "host/window/window.h"
#include "interchange/interchange_format.h"
#include "interchange/store_mapping.h"
#include "plugin/procedures.h"
#include "plugin/store_sales_walk.h"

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

// EXPORTVENTE's run: the preparation (the store's code in the mapping, the file), then
// the shared walk writing a line per detail line, or per ticket without detail lines.
class InterchangeExport : public StoreSalesWalk {
 public:
  InterchangeExport(int32_t DATE_FIN, int32_t NB_JOUR, int32_t CODE_MAG, uint8_t& MYERROR)
      : StoreSalesWalk(DATE_FIN, NB_JOUR, CODE_MAG, MYERROR, "ExportVente", "gears.gif",
                       {&ENTVTE, &DEBIT, &DETVTE, &EANART}) {}

  std::string run(std::string_view DOSSIER, std::string_view MAPMAG);

 private:
  void prepare(std::string_view MAPMAG);
  void detail_line() override;
  bool article_codes();
  void ticket_ends() override;
  bool worth_keeping() const override { return lines_written_ > 0; }
  std::string ticket_columns() const;
  void write(const std::string& line);

  std::string BUFFS;  // the store's code in the receiving office, 5 digits
  std::string EAN = "0", GENCOD = "0";
  std::unordered_map<int64_t, std::pair<std::string, std::string>> codes_;  // by bar code
  int64_t lines_written_ = 0;
};

std::string InterchangeExport::run(std::string_view DOSSIER, std::string_view MAPMAG) {
  prepare(MAPMAG);
  // Preparation 4: the file's name and path.
  file_.choose(DOSSIER, [&](int32_t date, int32_t time) {
    return "VTEN" + BUFFS + FORMAT(date, "@d012") + FORMAT(time, "@t05") + ".txt";
  });
  // Preparation 5. No file is made for a store without its mapping.
  open_files();
  walk();
  return file_.name();
}

// Preparation 1 to 3: the store's entry of the mapping list. A Code Fourn that is not a
// code of 5 digits at most would send the store's tickets under store 0 or a broken
// code: it counts as no entry.
void InterchangeExport::prepare(std::string_view MAPMAG) {
  int32_t mapped = 0;
  if (!mapped_code_of(mapping_by_store(MAPMAG), CODE_MAG, 5, mapped)) {
    BOTLOG(cp("Erreur de paramètre sur magasin ") + std::to_string(CODE_MAG));
    MYERROR = 1;
    ACTION += 1000;
  }
  BUFFS = FORMAT(mapped, "@n05");
}

void InterchangeExport::write(const std::string& line) {
  if (write_line(line)) ++lines_written_;
}

// Columns 1 to 14: the day, the store, the till and the ticket with its payments.
std::string InterchangeExport::ticket_columns() const {
  return FORMAT(EV.DATE_ENT, "@d6") + ";" + BUFFS + ";" + std::to_string(DEB.CAISSE) + ";" +
         std::to_string(DEB.NO_TICKET) + ";" + std::to_string(DEB.CODE_DEB) + ";" +
         interchange_amount(DEB.RENDU.hundredths()) + ";" + interchange_text(DEB.TYPE_REG1.view()) + ";" +
         interchange_amount(DEB.MONTANT1.hundredths()) + ";" + interchange_text(DEB.TYPE_REG2.view()) + ";" +
         interchange_amount(DEB.MONTANT2.hundredths()) + ";" + interchange_text(DEB.TYPE_REG3.view()) + ";" +
         interchange_amount(DEB.MONTANT3.hundredths()) + ";" + interchange_text(DEB.TYPE_REG4.view()) + ";" +
         interchange_amount(DEB.MONTANT4.hundredths()) + ";";
}

// Writing a detail line: its article's codes from EANART when it has one.
void InterchangeExport::detail_line() {
  EAN = "0";
  GENCOD = "0";
  if (DVT.TYPE == 0 && !article_codes()) return;
  write(ticket_columns() + std::to_string(DVT.CODE_VEND) + ";" + std::to_string(DVT.QTE) + ";" +
        interchange_amount(DVT.PV.hundredths()) + ";" + interchange_amount(DVT.PVT.hundredths()) + ";" +
        interchange_amount(DVT.PA.hundredths()) + ";" + interchange_text(DVT.CODE_RFS.view()) + ";" + EAN + ";" +
        GENCOD + ";" + FORMAT(DVT.HEURE, "@t4") + ";" + interchange_text(DEB.LIB.view()) + ";" +
        interchange_text(DVT.LIB.view()) + ";" + std::to_string(CPTDETVTE));
}

// The internal and supplier codes of the line's article (EAN, GENCOD), when its bar code
// is in EANART. A store sells the same articles on many lines, and nothing writes EANART
// while the export reads: each bar code is looked up once per store. False when the
// lookup failed (the run ends).
bool InterchangeExport::article_codes() {
  if (auto known = codes_.find(DVT.CODE_EAN.units); known != codes_.end()) {
    EAN = known->second.first;
    GENCOD = known->second.second;
    return true;
  }
  E_ART.EAN13 = DVT.CODE_EAN;
  EANART.get(E_ART_K_EAN13);
  if (read_failed(EANART)) return false;
  if (ERRORCODE() == 0) {
    uint32_t NO_CRITMOD = E_ART.NO_CRITMOD;
    uint8_t TAILLE = E_ART.TAILLE;
    EAN = whole_number(EANZABO(NO_CRITMOD, TAILLE));
    GENCOD = whole_number(GENCODZABO(NO_CRITMOD, TAILLE));
  }
  codes_.emplace(DVT.CODE_EAN.units, std::pair{EAN, GENCOD});
  return true;
}

// A ticket without detail lines has a line of its own.
void InterchangeExport::ticket_ends() {
  if (CPTDETVTE == 0)
    write(ticket_columns() + "0;0;0;0;0;;0;0;" + FORMAT(0, "@t4") + ";" + interchange_text(DEB.LIB.view()) + ";;0");
}

}  // namespace

// A file to which nothing at all was written is removed, and so is one that could not be
// written completely (the other office must not load half a store); a complete file
// with lines is kept.
std::string EXPORTVENTE(int32_t DATE_FIN, int32_t NB_JOUR, int32_t CODE_MAG, uint8_t& MYERROR, std::string_view DOSSIER,
                        std::string_view MAPMAG) {
  return InterchangeExport(DATE_FIN, NB_JOUR, CODE_MAG, MYERROR).run(DOSSIER, MAPMAG);
}

}  // namespace plugin
