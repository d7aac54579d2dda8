// IMPORTVENTE, the interchange import: the lines of an interchange file merged into the
// sales days, tickets and detail lines of this head office, inside one transaction. The
// run is an object, SalesImport, whose methods are the steps of the start, of handling one
// line (clean-up of the previous group, sales day, ticket, detail line, remembering the
// group, recording a changed day), of building the detail line (CALCULDETVTE) and of
// the end of the run. The rules that need no record store are in import_line.h, the
// stock counters in import_stock.h.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/decimal.h"
#include "host/base/error_state.h"
#include "host/base/globals.h"
#include "host/base/picture.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/library/sales_update.h"
#include "host/runtime/paths.h"
#include "host/runtime/text_file.h"
#include "host/store/records.h"
#include "host/store/transaction.h"
#include "interchange/debit_sync.h"
#include "interchange/import_line.h"
#include "interchange/import_stock.h"
#include "interchange/line_splitter.h"
#include "plugin/procedures.h"
#include "plugin/progress_window.h"

namespace plugin {
namespace {

using namespace host;

// How many lines at most are looked at to recognise an interchange file.
constexpr int kRecognitionLines = 100;

// Reads the first lines of the open FICHIER_ASCII. "" when one of its first lines that
// are not skipped is a sales line, or when it has no such line at all (an empty file);
// otherwise why the file is refused as a whole, with the first line's reason. Reading
// starts again at the first line afterwards.
std::string recognise_file(const std::string& path) {
  LineFields TD;
  ImportLine l;
  std::string first_reason;
  int seen = 0;
  int64_t number = 0;
  FICHIER_ASCII.set();
  for (FICHIER_ASCII.next(); ERRORCODE() == 0 && seen < kRecognitionLines; FICHIER_ASCII.next()) {
    ++number;
    int columns = FILTRE_DONNNE(ASCII.RECORD.view(), TD, ";");
    if (TD[0].blank()) continue;
    ++seen;
    std::string why;
    if (FICHIER_ASCII.last_line_cut())
      why = cp("la ligne dépasse 1000 caractères");
    else
      read_line(TD, columns, l, why);
    if (why.empty()) {
      FICHIER_ASCII.set();
      return "";
    }
    if (first_reason.empty()) first_reason = "ligne " + std::to_string(number) + " : " + why;
  }
  int code = ERRORCODE();
  std::string text = ERROR();
  FICHIER_ASCII.set();
  if (code != 0 && code != kRecordNotAvailable) return read_error_text(path, text);
  if (seen == 0) return "";
  return cp("Erreur : le fichier ") + path + cp(" n'est pas un fichier de ventes (") + first_reason + ")";
}

// What a run itself added, rewrote and deleted: its closing summary.
struct ImportCounts {
  int64_t days_added = 0;
  int64_t tickets_added = 0, tickets_changed = 0, tickets_deleted = 0;
  int64_t lines_added = 0, lines_changed = 0, lines_deleted = 0;
  int64_t articles_changed = 0;  // article records whose stock counters moved
};

std::string summary_line(const ImportCounts& c) {
  return cp("Bilan : ") + std::to_string(c.days_added) + cp(" journées ajoutées ; débits : ") +
         std::to_string(c.tickets_added) + cp(" ajoutés, ") + std::to_string(c.tickets_changed) + cp(" modifiés, ") +
         std::to_string(c.tickets_deleted) + cp(" supprimés ; détails vente : ") + std::to_string(c.lines_added) +
         cp(" ajoutés, ") + std::to_string(c.lines_changed) + cp(" modifiés, ") + std::to_string(c.lines_deleted) +
         cp(" supprimés ; articles : ") + std::to_string(c.articles_changed) + cp(" compteurs de stock modifiés");
}

// The ticket of the previous lines, whose detail lines beyond the last position the file
// gave are deleted once its lines are over.
struct TicketInFile {
  uint32_t NO_DEBIT = 0;  // 0: none
  bool created = false;   // made by this run: it holds only the file's lines
  bool unsafe = false;    // one of its lines was refused
  int64_t last_position = 0;
  // The position the ticket's lines were last looked at, and whether lines followed
  // it: when that is its last position and none did, the ticket has no surplus.
  int64_t looked_at = -1;
  bool lines_after = true;
  int32_t date = 0;
  uint16_t store = 0, ticket = 0;
  uint8_t till = 0;
};

// The article of a bar code: EANART, then its criterion, then its model, as the lookups
// leave the buffers.
struct ArticleLookup {
  bool found = false, criterion = false, model = false;
  EanartRecord e_art;
  CritmodRecord crm;
  ModeleRecord mod;
};

class SalesImport {
 public:
  SalesImport(std::string_view FILENAME, std::string_view CODE_RFS, uint8_t GESTIONSTOCK, uint8_t CONSERRFS,
              uint8_t& MYERROR, uint8_t IGENCOD, uint8_t MAJAUTO)
      : FILENAME_(FILENAME),
        CODE_RFS_(CODE_RFS),
        GESTIONSTOCK_(GESTIONSTOCK),
        CONSERRFS_(CONSERRFS),
        MYERROR_(MYERROR),
        IGENCOD_(IGENCOD),
        MAJAUTO_(MAJAUTO),
        stock_(
            GESTIONSTOCK == 1, NO_ART, [this](const RecordFile& f) { return read_ok(f); },
            [this](const std::string& what) { return written(what); }) {}

  void run();

 private:
  // The start of a run.
  bool open_file();
  void open_window();
  bool begin_transaction();
  void read_lines();
  bool next_line();
  // Handling one line, and its steps.
  void handle_line();
  void clean_up_group();
  bool sales_day();
  bool ticket();
  bool detail_line();
  bool add_detail_line();
  bool rewrite_detail_line(const DetvteRecord& stored);
  void remember_group();
  void record_day() { LISTEJOURNEE.insert({EV.CODE_MAG, EV.DATE_ENT}); }
  // Building the detail line, the unresolved-article fallback and the article lookup.
  void CALCULDETVTE();
  void unresolved_article();
  const ArticleLookup& look_up_article(int64_t code);
  // Refused lines, and the detail lines removed at the source.
  void note_refused_line(int columns);
  void end_of_ticket_lines();
  bool delete_lines_after(uint32_t no_debit, int64_t after, bool give_back, const std::string& what);
  // The end of the run.
  void end_run();

  // Checks of the read or write just made: the first failure ends the run.
  bool written(const std::string& what);
  bool read_ok(const RecordFile& file);
  void fail_run(const std::string& text);
  void error_line(const std::string& text);

  // Column n of the line without blanks around it; a text column as stored (control
  // characters become blanks); "Vente du <date> magasin <store> caisse <till> débit
  // <ticket>" from the line's columns.
  std::string col(int n) const { return std::string(clip(strip_leading(TD[n - 1].view()))); }
  std::string text_col(int n, size_t width) const { return blank_controls(TD[n - 1].view().substr(0, width)); }
  std::string sale_text() const {
    return "Vente du " + col(1) + " magasin " + col(2) + " caisse " + col(3) + cp(" débit ") + col(4);
  }

  // Parameters.
  const std::string FILENAME_;
  const std::string CODE_RFS_;
  const uint8_t GESTIONSTOCK_, CONSERRFS_;
  uint8_t& MYERROR_;
  const uint8_t IGENCOD_, MAJAUTO_;

  std::string path_;
  LineFields TD;
  ImportLine L;
  DetvteRecord TEMP_DETVTE{};
  uint32_t NO_ENT = 1, NO_DEBIT = 1, NO_DETVTE = 1, NO_ART = 1;
  int32_t OLDCAISSE = -1, OLDDATE = -1, OLDMAG = -1;
  uint16_t OLDCODEDEB = 0;
  uint32_t OLDENT = 0;
  uint16_t group_max_ticket_ = 0;  // the highest ticket of the current group, refused lines included
  int32_t DATEMIN = std::numeric_limits<int32_t>::max(), DATEMAX = 0;
  int32_t MAGMIN = std::numeric_limits<int32_t>::max(), MAGMAX = 0;
  TLISTEJOURNEE LISTEJOURNEE;
  int32_t CPTDETVTE = 0;
  int32_t LOCALRESPONSE = 0;
  uint8_t RECORDSTATUS = 0;

  FilesInUse files_;
  ProgressWindow progress_;
  bool transaction_ = false;
  int64_t line_number_ = 0;
  int32_t bytes_this_step_ = 0;
  // The ENTVTE and DEBIT buffers hold the day and ticket of the previous line, as stored.
  bool day_in_buffer_ = false, ticket_in_buffer_ = false;
  // The detail lines this run added to the ticket in the buffer when the run created it;
  // -1 otherwise.
  int64_t lines_of_new_ticket_ = -1;
  // The first write or read that fails ends the run, and the run then keeps nothing.
  bool failed_ = false;
  ImportCounts done_;
  // A line of the current group was refused and its group could not be read: the
  // group's clean-up could delete the ticket of that line, so it is not done.
  bool group_unsafe_ = false;
  TicketInFile ticket_lines_;
  // The tickets of refused lines: their detail lines are never deleted as surplus (the
  // refused line may be one of them). A refused line whose ticket cannot be read makes
  // the current ticket and the next one unsafe.
  std::set<std::tuple<int32_t, int64_t, int64_t, int64_t>> refused_tickets_;
  bool next_ticket_unsafe_ = false;
  // The import writes none of the article reference files and its transaction keeps
  // other writers out, so each bar code is looked up once per run.
  std::unordered_map<int64_t, ArticleLookup> articles_;
  // The stock counters the run keeps (GESTIONSTOCK 1), written back when the lines are done.
  ImportStock stock_;
};

void SalesImport::run() {
  if (!open_file()) {
    MYERROR_ = 1;
    GlobalResponse = kRequestCancelled;
    return;
  }
  files_.use({&ARTICLE, &CRITMOD, &DEBIT, &DETVTE, &EANART, &ENTVTE, &MODELE, &OBJECTIF, &SOUS_FAMILLE, &MOUVSTOCK});
  open_window();
  if (begin_transaction()) read_lines();
  progress_.window.close();
  end_run();
}

// Start 1. The file is only read: one that cannot be opened (missing, a folder, no
// permission) is an error, and nothing is opened or written. A file none of whose first
// lines is a sales line is refused as a whole.
bool SalesImport::open_file() {
  NAME_ASCII = FILENAME_;
  path_ = std::string(NAME_ASCII.clipped());
  use_file_for_reading(FICHIER_ASCII);
  std::string why;
  if (!FICHIER_ASCII.is_open())
    why = "Erreur d'ouverture du fichier " + path_ + " : " + ERROR();
  else
    why = recognise_file(path_);
  if (why.empty()) return true;
  BOTLOG(why);
  release_file(FICHIER_ASCII);
  return false;
}

// Start 2.
void SalesImport::open_window() {
  progress_.RECORDSTOPROCESS = static_cast<int32_t>(std::min<int64_t>(FICHIER_ASCII.bytes(), 2147483647));
  progress_.RECORDSPERCYCLE = 1000;
  progress_.open("Recherche enregistrement", cp("0% effectué"), "");
  FICHIER_ASCII.send("QUICKSCAN=on");
}

// Start 3 to 5: the transaction, the next-number counters.
bool SalesImport::begin_transaction() {
  if (!LOGOUT(10, {&ARTICLE, &DETVTE, &DEBIT, &ENTVTE, &OBJECTIF})) {
    BOTLOG("Erreur de protection des fichiers|" + ERROR());
    MYERROR_ = 1;
    return false;
  }
  transaction_ = true;
  auto next_number = [](RecordFile& file, const Key& key, auto field) -> uint32_t {
    file.set(key);
    file.previous();
    return ERRORCODE() == 0 ? field() + 1 : 1;
  };
  NO_ENT = next_number(ENTVTE, EV_K_NO_ENT, [] { return EV.NO_ENT; });
  NO_DEBIT = next_number(DEBIT, DEB_K_NO_DEB, [] { return DEB.NO_DEBIT; });
  NO_DETVTE = next_number(DETVTE, DVT_K_NO_DETVTE, [] { return DVT.NO_DETVTE; });
  NO_ART = next_number(ARTICLE, ART_K_NO_ART, [] { return ART.NO_ART; });
  LISTEJOURNEE.clear();
  BOTLOG("Importation de : " + path_);
  return true;
}

// Start 6: the first line when the window opens, then lines on each timer event until
// at least 1,000 bytes were read in that step.
void SalesImport::read_lines() {
  auto first_line = [this] {
    FICHIER_ASCII.set();
    next_line();
  };
  auto lines_of_one_step = [this] {
    bytes_this_step_ = 0;
    while (RECORDSTATUS == 0 && bytes_this_step_ < 1000) {
      handle_line();
      if (RECORDSTATUS == 0) next_line();
    }
  };
  progress_.run(first_line, lines_of_one_step, [this] { LOCALRESPONSE = 2; });
  FICHIER_ASCII.send("QUICKSCAN=off");
}

// Reads the next line; at the end of the file the reading is over. A line that cannot be
// read ends the run: the lines after it were never seen.
bool SalesImport::next_line() {
  FICHIER_ASCII.next();
  if (ERRORCODE() == 0) {
    ++line_number_;
    int32_t bytes = static_cast<int32_t>(FICHIER_ASCII.last_read_bytes());
    bytes_this_step_ += bytes;
    progress_.count_record(bytes);
    return true;
  }
  if (ERRORCODE() != kRecordNotAvailable) {
    std::string reason = ERROR();
    StandardWarning(kWarnRecordFetchError, "FICHIER_ASCII");
    fail_run(read_error_text(path_, reason));
    return false;
  }
  RECORDSTATUS = 1;
  LOCALRESPONSE = line_number_ == 0 ? 2 : 1;
  progress_.finish();
  return false;
}

void SalesImport::handle_line() {
  int columns = FILTRE_DONNNE(ASCII.RECORD.view(), TD, ";");
  if (TD[0].blank()) return;
  std::string why;
  if (FICHIER_ASCII.last_line_cut()) why = cp("la ligne dépasse 1000 caractères");
  if (why.empty()) read_line(TD, columns, L, why);
  if (!why.empty()) {
    error_line("Erreur ligne " + std::to_string(line_number_) + " : " + why + cp(", la ligne est ignorée"));
    note_refused_line(columns);
    return;
  }
  // The lines of the previous ticket are over when this line is of another one.
  const TicketInFile& t = ticket_lines_;
  if (t.NO_DEBIT != 0 && (L.date != t.date || L.store != t.store || L.till != t.till || L.ticket != t.ticket))
    end_of_ticket_lines();
  if (L.till != OLDCAISSE || L.date != OLDDATE || L.store != OLDMAG) {
    clean_up_group();
    group_unsafe_ = false;
  }
  if (failed_ || !sales_day() || !ticket()) return;
  if (L.position != 0 && !detail_line()) return;
  remember_group();
}

// Step 1: the previous group's tickets after the highest one of the group are deleted
// with their lines.
void SalesImport::clean_up_group() {
  if (OLDCAISSE == -1) return;
  if (group_unsafe_) {
    group_unsafe_ = false;
    BOTLOG(cp("Nettoyage non fait de la Vente du ") + FORMAT(OLDDATE, "@d6") + " magasin " + std::to_string(OLDMAG) +
           " caisse " + std::to_string(OLDCAISSE) + cp(" : une ligne refusée peut en faire partie"));
    return;
  }
  ticket_in_buffer_ = false;  // the walk below reads other tickets into the buffer
  DEBIT.clear();
  DEB.NO_ENT = OLDENT;
  DEB.CAISSE = static_cast<uint8_t>(OLDCAISSE);
  DEB.NO_TICKET = group_max_ticket_;
  DEBIT.set_from(DEB_K_ENT_CAI_DEB);
  for (DEBIT.next(); ERRORCODE() == 0 && DEB.NO_ENT == OLDENT && DEB.CAISSE == OLDCAISSE; DEBIT.next()) {
    if (DEB.NO_TICKET <= group_max_ticket_) continue;
    uint16_t deleted = DEB.NO_TICKET;
    DEBIT.del();
    if (!written("Erreur suppression debit ")) return;
    ++done_.tickets_deleted;
    if (!delete_lines_after(DEB.NO_DEBIT, 0, false, "")) return;
    BOTLOG(cp("Suppression du débit de la Vente du ") + FORMAT(OLDDATE, "@d6") + " magasin " + std::to_string(OLDMAG) +
           " caisse " + std::to_string(OLDCAISSE) + cp(" débit ") + std::to_string(deleted));
  }
  read_ok(DEBIT);
  group_max_ticket_ = 0;
}

// Step 2: the sales day (still in the buffer when the previous line had the same).
bool SalesImport::sales_day() {
  bool same_day = day_in_buffer_ && EV.DATE_ENT == L.date && EV.CODE_MAG == L.store;
  if (!same_day) {
    ENTVTE.clear();
    EV.DATE_ENT = L.date;
    EV.CODE_MAG = static_cast<uint16_t>(L.store);
    ENTVTE.get(EV_K_MAG_DATE);
    if (!read_ok(ENTVTE)) return false;
  }
  if (same_day) {
    // Nothing to fetch or change: the day was written as this line needs it.
  } else if (ERRORCODE() != 0) {
    ENTVTE.clear();
    EV.DATE_ENT = L.date;
    EV.CODE_MAG = static_cast<uint16_t>(L.store);
    if (GESTIONSTOCK_ == 1) EV.ETAT = 2;
    EV.LIBELLE = "Import Auto " + FORMAT(TODAY(), "@d6");
    EV.NO_ENT = NO_ENT++;
    ENTVTE.add();
    if (!written("Erreur entvte ")) return false;
    ++done_.days_added;
  } else if (GESTIONSTOCK_ == 0 && EV.ETAT == 2) {
    EV.ETAT = 1;
    ENTVTE.put();
    if (!written("Erreur entvte ")) return false;
  }
  day_in_buffer_ = true;
  DATEMIN = std::min(DATEMIN, EV.DATE_ENT);
  DATEMAX = std::max(DATEMAX, EV.DATE_ENT);
  MAGMIN = std::min<int32_t>(MAGMIN, EV.CODE_MAG);
  MAGMAX = std::max<int32_t>(MAGMAX, EV.CODE_MAG);
  return true;
}

// Step 3: the ticket (still in the buffer, as stored, when the previous line had the
// same).
bool SalesImport::ticket() {
  const bool from_buffer =
      ticket_in_buffer_ && DEB.NO_ENT == EV.NO_ENT && DEB.NO_TICKET == L.ticket && DEB.CAISSE == L.till;
  bool found = from_buffer;
  if (!found) {
    DEBIT.clear();
    DEB.NO_ENT = EV.NO_ENT;
    DEB.NO_TICKET = static_cast<uint16_t>(L.ticket);
    DEB.CAISSE = static_cast<uint8_t>(L.till);
    DEBIT.get(DEB_K_ENT_CAI_DEB);
    found = ERRORCODE() == 0;
    if (!read_ok(DEBIT)) return false;
  }
  if (!from_buffer) lines_of_new_ticket_ = -1;
  ticket_in_buffer_ = false;
  TicketFields fields{
      L.code_deb,
      L.rendu,
      {Text<3>(text_col(7, 3)), Text<3>(text_col(9, 3)), Text<3>(text_col(11, 3)), Text<3>(text_col(13, 3))},
      {L.amounts[0], L.amounts[1], L.amounts[2], L.amounts[3]},
      Text<20>(text_col(24, 20))};
  if (!found) {
    fill_ticket(DEB, fields);
    DEB.NO_DEBIT = NO_DEBIT++;
    DEBIT.add();
    if (!written("Erreur debit ")) return false;
    ticket_in_buffer_ = true, lines_of_new_ticket_ = 0;
    ++done_.tickets_added;
    record_day();
  } else {
    ticket_in_buffer_ = true;
    if (!same_ticket(DEB, fields)) {
      BOTLOG(cp("Modification du débit de la ") + sale_text());
      fill_ticket(DEB, fields);
      DEBIT.put();
      if (!written("Erreur debit ")) return false;
      ++done_.tickets_changed;
      record_day();
    }
  }
  if (ticket_lines_.NO_DEBIT != DEB.NO_DEBIT) {
    ticket_lines_ = TicketInFile{DEB.NO_DEBIT,
                                 lines_of_new_ticket_ >= 0,
                                 next_ticket_unsafe_,
                                 0,
                                 -1,
                                 true,
                                 EV.DATE_ENT,
                                 EV.CODE_MAG,
                                 DEB.NO_TICKET,
                                 DEB.CAISSE};
    next_ticket_unsafe_ = false;
  }
  ticket_lines_.last_position = std::max(ticket_lines_.last_position, L.position);
  return true;
}

// Step 4: the detail line at its position in the ticket.
bool SalesImport::detail_line() {
  CPTDETVTE = 0;
  if (lines_of_new_ticket_ >= 0 && L.position > lines_of_new_ticket_) {
    // A ticket this run created holds only the lines this run added to it: the new
    // position lies past them, without reading them again.
    CPTDETVTE = static_cast<int32_t>(lines_of_new_ticket_);
  } else {
    DVT.NO_DEBIT = DEB.NO_DEBIT;
    DETVTE.set_from(DVT_K_NO_DEB);
    for (DETVTE.next(); ERRORCODE() == 0 && DVT.NO_DEBIT == DEB.NO_DEBIT; DETVTE.next())
      if (++CPTDETVTE == L.position) break;
    if (!read_ok(DETVTE)) return false;
  }
  const DetvteRecord stored = DVT;
  CALCULDETVTE();
  if (failed_) return false;
  return CPTDETVTE != L.position ? add_detail_line() : rewrite_detail_line(stored);
}

// Step 4.3: the ticket has fewer lines; the new line is its last.
bool SalesImport::add_detail_line() {
  TEMP_DETVTE.NO_DETVTE = NO_DETVTE++;
  stock_.CALCULSTOCK(TEMP_DETVTE, false);
  DVT = TEMP_DETVTE;
  DETVTE.add();
  if (!written("Erreur detvte ")) return false;
  if (lines_of_new_ticket_ >= 0) ++lines_of_new_ticket_;
  ++done_.lines_added;
  record_day();
  ticket_lines_.looked_at = L.position;
  ticket_lines_.lines_after = false;
  return true;
}

// Step 4.4: the line stored at that position is rewritten when it differs, or when its
// stock is not counted yet while the run keeps the stock.
bool SalesImport::rewrite_detail_line(const DetvteRecord& stored) {
  if (!same_detail_line(stored, TEMP_DETVTE) || (stored.MAJ != 2 && GESTIONSTOCK_ == 1)) {
    BOTLOG(cp("Modification du détail vente n° ") + std::to_string(CPTDETVTE) + " de la " + sale_text());
    TEMP_DETVTE.NO_DETVTE = stored.NO_DETVTE;
    stock_.MOINSTOCK(stored);
    stock_.CALCULSTOCK(TEMP_DETVTE, true);
    if (failed_) return false;
    DVT = TEMP_DETVTE;
    DETVTE.put();
    if (!written("Erreur put detvte ")) return false;
    ++done_.lines_changed;
    record_day();
  }
  // Whether lines follow this one in the ticket.
  DETVTE.next();
  ticket_lines_.looked_at = L.position;
  ticket_lines_.lines_after = ERRORCODE() == 0 && DVT.NO_DEBIT == DEB.NO_DEBIT;
  return read_ok(DETVTE);
}

// Step 5: the group of this line.
void SalesImport::remember_group() {
  bool same_group = DEB.CAISSE == OLDCAISSE && EV.DATE_ENT == OLDDATE && EV.CODE_MAG == OLDMAG;
  group_max_ticket_ = same_group ? std::max(group_max_ticket_, DEB.NO_TICKET) : DEB.NO_TICKET;
  OLDCAISSE = DEB.CAISSE;
  OLDDATE = EV.DATE_ENT;
  OLDMAG = EV.CODE_MAG;
  OLDCODEDEB = DEB.NO_TICKET;
  OLDENT = EV.NO_ENT;
}

void SalesImport::CALCULDETVTE() {
  TEMP_DETVTE = DetvteRecord{};
  TEMP_DETVTE.CODE_MAG = static_cast<uint16_t>(L.store);
  TEMP_DETVTE.CODE_VEND = static_cast<uint16_t>(L.vendor);
  TEMP_DETVTE.DATE_VTE = L.date;
  TEMP_DETVTE.QTE = static_cast<int16_t>(L.quantity);
  TEMP_DETVTE.PV.units = L.pv;
  TEMP_DETVTE.PVT.units = L.pvt;
  TEMP_DETVTE.PA.units = L.pa;
  TEMP_DETVTE.HEURE = L.time;
  TEMP_DETVTE.LIB = text_col(25, 20);
  TEMP_DETVTE.NO_DEBIT = DEB.NO_DEBIT;
  TEMP_DETVTE.MAJ = 0;
  int64_t code = IGENCOD_ == 1 ? L.barcode21 : L.barcode22;
  const ArticleLookup& a = look_up_article(code);
  if (!a.found || code == 0) return unresolved_article();
  TEMP_DETVTE.TYPE = 0;
  TEMP_DETVTE.NO_CRITMOD = E_ART.NO_CRITMOD;
  TEMP_DETVTE.TAILLE = E_ART.TAILLE;
  TEMP_DETVTE.CODE_EAN.units = code;
  if (!a.criterion) {
    error_line(cp("Erreur critère ") + sale_text());
    return unresolved_article();
  }
  if (!a.model) {
    error_line(cp("Erreur modèle ") + sale_text());
    return unresolved_article();
  }
  TEMP_DETVTE.CODE_RFS = MOD.CODE_RFS;
}

// The line is booked on a sub-family: the default one, or the file's when asked and known.
void SalesImport::unresolved_article() {
  TEMP_DETVTE.TYPE = 1;
  TEMP_DETVTE.NO_CRITMOD = 0;
  TEMP_DETVTE.TAILLE = 0;
  TEMP_DETVTE.CODE_EAN.units = 0;
  TEMP_DETVTE.CODE_RFS = CODE_RFS_;
  if (CONSERRFS_ != 1) return;
  RFS.CODE_RFS = text_col(20, 3);
  SOUS_FAMILLE.get(RFS_K_CODE_RFS);
  if (ERRORCODE() == 0)
    TEMP_DETVTE.CODE_RFS = RFS.CODE_RFS;
  else
    read_ok(SOUS_FAMILLE);
}

const ArticleLookup& SalesImport::look_up_article(int64_t code) {
  if (auto known = articles_.find(code); known != articles_.end()) {
    E_ART = known->second.e_art;
    CRM = known->second.crm;
    MOD = known->second.mod;
    return known->second;
  }
  ArticleLookup a;
  E_ART.EAN13.units = code;
  EANART.get(E_ART_K_EAN13);
  a.found = ERRORCODE() == 0;
  read_ok(EANART);
  if (a.found) {
    CRM.NO_CRITMOD = E_ART.NO_CRITMOD;
    CRITMOD.get(CRM_K_NO_CRITMOD);
    a.criterion = ERRORCODE() == 0;
    read_ok(CRITMOD);
  }
  if (a.criterion) {
    MOD.NO_MODELE = CRM.NO_MODELE;
    MODELE.get(MOD_K_NO_MODELE);
    a.model = ERRORCODE() == 0;
    read_ok(MODELE);
  }
  a.e_art = E_ART;
  a.crm = CRM;
  a.mod = MOD;
  return articles_.emplace(code, a).first->second;
}

// A refused line still belongs to its group: its ticket counts for the group's clean-up,
// so that bad input never deletes a stored ticket. A line whose group cannot be read
// makes the clean-up of the current group unsafe.
void SalesImport::note_refused_line(int columns) {
  ImportLine g;
  if (!read_group(TD, columns, g)) {
    group_unsafe_ = true;
    ticket_lines_.unsafe = next_ticket_unsafe_ = true;
    return;
  }
  refused_tickets_.insert({g.date, g.store, g.till, g.ticket});
  if (g.till == OLDCAISSE && g.date == OLDDATE && g.store == OLDMAG) {
    group_max_ticket_ = std::max<uint16_t>(group_max_ticket_, static_cast<uint16_t>(g.ticket));
    return;
  }
  end_of_ticket_lines();
  clean_up_group();
  if (failed_) return;
  // The refused line opens a group: the day, when it exists, is the group's.
  ENTVTE.clear();
  EV.DATE_ENT = g.date;
  EV.CODE_MAG = static_cast<uint16_t>(g.store);
  ENTVTE.get(EV_K_MAG_DATE);
  OLDENT = ERRORCODE() == 0 ? EV.NO_ENT : 0;
  if (!read_ok(ENTVTE)) return;
  day_in_buffer_ = ticket_in_buffer_ = false;
  OLDCAISSE = int32_t(g.till);
  OLDDATE = g.date;
  OLDMAG = int32_t(g.store);
  OLDCODEDEB = group_max_ticket_ = static_cast<uint16_t>(g.ticket);
}

// The ticket's lines are over: its detail lines beyond the last position the file gave
// were removed at the source, and go here too. A ticket this run made holds only the
// file's lines; one with a refused line is left as it is.
void SalesImport::end_of_ticket_lines() {
  TicketInFile t = ticket_lines_;
  ticket_lines_ = TicketInFile{};
  if (t.NO_DEBIT == 0 || t.created || t.unsafe || failed_) return;
  if (refused_tickets_.count({t.date, t.store, t.till, t.ticket})) return;
  if (t.looked_at == t.last_position && !t.lines_after) return;
  std::string what = "Vente du " + FORMAT(t.date, "@d6") + " magasin " + FORMAT(t.store, "@n05") + " caisse " +
                     std::to_string(t.till) + cp(" débit ") + std::to_string(t.ticket);
  int64_t before = done_.lines_deleted;
  if (delete_lines_after(t.NO_DEBIT, t.last_position, true, what) && done_.lines_deleted > before)
    LISTEJOURNEE.insert({t.store, t.date});
}

// Deletes the detail lines of the ticket `no_debit` from position `after` + 1 on; each
// gives back its stock when `give_back` (a line removed at the source; the lines of a
// ticket deleted by a group's clean-up leave the counters as they are). `what` names the
// ticket in the log lines.
bool SalesImport::delete_lines_after(uint32_t no_debit, int64_t after, bool give_back, const std::string& what) {
  int64_t position = 0;
  DVT.NO_DEBIT = no_debit;
  DETVTE.set_from(DVT_K_NO_DEB);
  for (DETVTE.next(); ERRORCODE() == 0 && DVT.NO_DEBIT == no_debit; DETVTE.next()) {
    if (++position <= after) continue;
    DetvteRecord line = DVT;
    DETVTE.del();
    if (!written("Erreur suppression detvte ")) return false;
    if (give_back) stock_.MOINSTOCK(line);
    stock_.forget(line.NO_DETVTE);
    ++done_.lines_deleted;
    if (!what.empty()) BOTLOG(cp("Suppression du détail vente n° ") + std::to_string(position) + " de la " + what);
  }
  return read_ok(DETVTE);
}

// The end of the run: the synchronisation, the commit and the sales update; nothing of
// a run that failed is kept.
void SalesImport::end_run() {
  if (transaction_) {
    end_of_ticket_lines();
    if (!failed_) done_.articles_changed = stock_.store();
    if (!failed_ && !CONTROLVENTE(LISTEJOURNEE, MYERROR_)) failed_ = true;
    if (!failed_ && !COMMIT()) {
      error_line("Erreur de validation de l'importation : " + ERROR());
      failed_ = true;
    }
    if (failed_) {
      ROLLBACK();
      BOTLOG(cp("Importation annulée : aucune modification n'est enregistrée"));
    } else {
      BOTLOG(summary_line(done_));
      if (GESTIONSTOCK_ != 1 && MAJAUTO_ != 0 && DATEMAX != 0)
        P_MJ_VTE(DATEMIN, DATEMAX, static_cast<int16_t>(MAGMIN), static_cast<int16_t>(MAGMAX), 0, 99, 0);
    }
  }
  files_.release();
  release_file(FICHIER_ASCII);
  GlobalResponse = failed_ ? kRequestCancelled : LOCALRESPONSE != 0 ? LOCALRESPONSE : kRequestCancelled;
}

void SalesImport::error_line(const std::string& text) {
  BOTLOG(text);
  MYERROR_ = 1;
}

void SalesImport::fail_run(const std::string& text) {
  if (failed_) return;
  failed_ = true;
  error_line(text);
  RECORDSTATUS = 1;
  progress_.finish();
}

// The result of the write just made; a failure ends the run ("Erreur debit ...").
bool SalesImport::written(const std::string& what) {
  if (ERRORCODE() == 0) return true;
  fail_run(what + ERROR());
  return false;
}

// The result of the read just made: found, not found or at the end are all answers; a
// failure means the records were not seen, and ends the run.
bool SalesImport::read_ok(const RecordFile& file) {
  if (!is_read_failure(ERRORCODE())) return true;
  fail_run(read_error_text(file.name(), ERROR()));
  return false;
}

}  // namespace

void IMPORTVENTE(std::string_view FILENAME, std::string_view CODE_RFS, uint8_t GESTIONSTOCK, uint8_t CONSERRFS,
                 uint8_t& MYERROR, uint8_t IGENCOD, uint8_t MAJAUTO) {
  SalesImport(FILENAME, CODE_RFS, GESTIONSTOCK, CONSERRFS, MYERROR, IGENCOD, MAJAUTO).run();
}

}  // namespace plugin
