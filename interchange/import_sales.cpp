// The interchange import: the lines of an interchange file merged into the sales days,
// tickets and detail lines of this head office, inside one transaction.
#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <unordered_map>

#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/dates.h"
#include "host/decimal.h"
#include "host/error_state.h"
#include "host/globals.h"
#include "host/paths.h"
#include "host/log_library.h"
#include "host/picture.h"
#include "host/records.h"
#include "host/sales_update.h"
#include "host/text_file.h"
#include "host/transaction.h"
#include "interchange/debit_sync.h"
#include "interchange/import_stock.h"
#include "interchange/line_splitter.h"
#include "plugin/procedures.h"
#include "plugin/progress_window.h"

namespace plugin {
namespace {

using namespace host;

constexpr int kColumns = 26;

// The values of one line, read and checked from its columns.
struct ImportLine {
  int32_t date = 0;        // 1
  int64_t store = 0;       // 2
  int64_t till = 0;        // 3
  int64_t ticket = 0;      // 4
  int64_t code_deb = 0;    // 5
  int64_t rendu = 0;       // 6, hundredths
  int64_t amounts[4] = {}; // 8, 10, 12, 14, hundredths
  int64_t vendor = 0;      // 15
  int64_t quantity = 0;    // 16
  int64_t pv = 0, pvt = 0, pa = 0;  // 17, 18, 19, hundredths
  int64_t barcode21 = 0, barcode22 = 0;
  int32_t time = 0;        // 23
  int64_t position = 0;    // 26
};

// A whole number that fills the text; nothing else.
bool whole(std::string_view text, int64_t& value) {
  text = clip(strip_leading(text));
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 15) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  return true;
}

// True for d/m/yyyy or dd/mm/yyyy: a date of the import must say its century.
bool four_digit_year(std::string_view text) {
  size_t first = text.find('/'), second = text.rfind('/');
  if (first == std::string_view::npos || first == second || text.size() - second - 1 != 4) return false;
  for (char c : text)
    if (c != '/' && (c < '0' || c > '9')) return false;
  return first >= 1 && first <= 2 && second - first - 1 >= 1 && second - first - 1 <= 2;
}

// Reads and checks the columns of a line; the reason when one is not what it must be.
bool read_line(const TDONNEES& TD, int columns, ImportLine& l, std::string& why) {
  auto col = [&](int n) { return clip(strip_leading(TD[n - 1].view())); };
  if (columns < kColumns) {
    why = std::to_string(columns) + " colonnes au lieu de " + std::to_string(kColumns);
    return false;
  }
  // dd/mm/yyyy with a year of four digits: "04/06/10" would be the year 10.
  auto date = four_digit_year(col(1)) ? DEFORMAT(col(1), "@d6") : std::nullopt;
  if (!date || *date < 1) return why = "la colonne 1 n'est pas une date : " + std::string(col(1)), false;
  l.date = static_cast<int32_t>(*date);
  struct Whole {
    int column;
    int64_t* value;
    int64_t low, high;
  };
  const Whole numbers[] = {{2, &l.store, 0, 65535},     {3, &l.till, 0, 255},        {4, &l.ticket, 0, 65535},
                           {5, &l.code_deb, 0, 65535},  {15, &l.vendor, 0, 65535},   {16, &l.quantity, -32768, 32767},
                           {26, &l.position, 0, 2147483647}};
  for (const Whole& w : numbers) {
    if (!whole(col(w.column), *w.value))
      return why = "la colonne " + std::to_string(w.column) + " n'est pas un nombre entier : " +
                   std::string(col(w.column)), false;
    if (*w.value < w.low || *w.value > w.high)
      return why = "la colonne " + std::to_string(w.column) + cp(" dépasse sa zone : ") + std::string(col(w.column)),
             false;
  }
  struct Amount {
    int column;
    int64_t* value;
    int64_t limit;  // hundredths
  };
  const Amount amounts[] = {{6, &l.rendu, 99999'99},        {8, &l.amounts[0], 9999999'99}, {10, &l.amounts[1], 9999999'99},
                            {12, &l.amounts[2], 9999999'99}, {14, &l.amounts[3], 9999999'99}, {17, &l.pv, 9999999'99},
                            {18, &l.pvt, 9999999'99},        {19, &l.pa, 9999999'99}};
  for (const Amount& a : amounts) {
    std::string_view text = col(a.column);
    auto value = text.empty() ? std::optional<int64_t>(0) : parse_scaled(text, 2);
    if (!value)
      return why = "la colonne " + std::to_string(a.column) + " n'est pas un montant : " + std::string(text), false;
    if (*value > a.limit || *value < -a.limit)
      return why = "la colonne " + std::to_string(a.column) + cp(" dépasse sa zone : ") + std::string(text), false;
    *a.value = *value;
  }
  auto time = col(23).empty() ? std::optional<int64_t>(0) : DEFORMAT(col(23), "@t4");
  if (!time) return why = "la colonne 23 n'est pas une heure : " + std::string(col(23)), false;
  l.time = static_cast<int32_t>(*time);
  // A bar code that is not a number of 13 digits at most finds no article.
  for (auto [column, value] : {std::pair{21, &l.barcode21}, std::pair{22, &l.barcode22}})
    if (!whole(col(column), *value) || *value < 0 || *value > 9999999999999) *value = 0;
  return true;
}

// The group columns of a line (date, store, till, ticket) when they can be read, also of
// a line refused for another column: the line still belongs to its group.
bool read_group(const TDONNEES& TD, int columns, ImportLine& l) {
  if (columns < 4) return false;
  auto col = [&](int n) { return clip(strip_leading(TD[n - 1].view())); };
  auto date = four_digit_year(col(1)) ? DEFORMAT(col(1), "@d6") : std::nullopt;
  if (!date || *date < 1) return false;
  l.date = static_cast<int32_t>(*date);
  return whole(col(2), l.store) && l.store >= 0 && l.store <= 65535 && whole(col(3), l.till) && l.till >= 0 &&
         l.till <= 255 && whole(col(4), l.ticket) && l.ticket >= 0 && l.ticket <= 65535;
}

// How many lines at most are looked at to recognise an interchange file.
constexpr int kRecognitionLines = 100;

// Reads the first lines of the open FICHIER_ASCII. "" when one of its first lines that
// are not skipped is a sales line, or when it has no such line at all (an empty file);
// otherwise why the file is refused as a whole, with the first line's reason. Reading
// starts again at the first line afterwards.
std::string recognise_file(const std::string& path) {
  TDONNEES TD;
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
    if (FICHIER_ASCII.last_line_cut()) why = cp("la ligne dépasse 1000 caractères");
    else read_line(TD, columns, l, why);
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


}  // namespace

void IMPORTVENTE(std::string_view FILENAME, std::string_view CODE_RFS, uint8_t GESTIONSTOCK, uint8_t CONSERRFS,
                 uint8_t& MYERROR, uint8_t IGENCOD, uint8_t MAJAUTO) {
  TDONNEES TD;
  DetvteRecord TEMP_DETVTE{};
  uint32_t NO_ENT = 1, NO_DEBIT = 1, NO_DETVTE = 1, NO_ART = 1;
  int32_t OLDCAISSE = -1, OLDDATE = -1, OLDMAG = -1;
  uint16_t OLDCODEDEB = 0;
  uint32_t OLDENT = 0;
  uint16_t GROUPMAXTICKET = 0;  // the highest ticket of the current group, refused lines included
  int32_t DATEMIN = std::numeric_limits<int32_t>::max(), DATEMAX = 0;
  int32_t MAGMIN = std::numeric_limits<int32_t>::max(), MAGMAX = 0;
  TLISTEJOURNEE LISTEJOURNEE;
  int32_t CPTDETVTE = 0;
  int32_t LOCALRESPONSE = 0;
  uint8_t RECORDSTATUS = 0;
  bool transaction = false;
  int64_t line_number = 0;
  int32_t bytes_this_step = 0;
  // The ENTVTE and DEBIT buffers hold the day and ticket of the previous line, as stored.
  bool day_in_buffer = false, ticket_in_buffer = false;
  // The detail lines this run added to the ticket in the buffer when the run created it;
  // -1 otherwise.
  int64_t lines_of_new_ticket = -1;
  ImportLine L;
  // The first write or read that fails ends the run, and the run then keeps nothing.
  bool failed = false;
  ImportCounts done;
  // A line of the current group was refused and its group could not be read: the
  // group's clean-up could delete the ticket of that line, so it is not done.
  bool group_unsafe = false;
  // The ticket of the previous lines, whose detail lines beyond the last position the
  // file gave are deleted once its lines are over.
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
  } ticket_lines;
  // The tickets of refused lines: their detail lines are never deleted as surplus (the
  // refused line may be one of them). A refused line whose ticket cannot be read makes
  // the current ticket and the next one unsafe.
  std::set<std::tuple<int32_t, int64_t, int64_t, int64_t>> refused_tickets;
  bool next_ticket_unsafe = false;

  // Start 1. The file is only read: one that cannot be opened (missing, a folder, no
  // permission) is an error, and nothing is opened or written.
  NAME_ASCII = FILENAME;
  const std::string path(NAME_ASCII.clipped());
  use_file_for_reading(FICHIER_ASCII);
  if (!FICHIER_ASCII.is_open()) {
    BOTLOG("Erreur d'ouverture du fichier " + path + " : " + ERROR());
    release_file(FICHIER_ASCII);
    MYERROR = 1;
    GlobalResponse = kRequestCancelled;
    return;
  }
  // A file none of whose first lines is a sales line is refused as a whole.
  if (std::string why = recognise_file(path); !why.empty()) {
    BOTLOG(why);
    release_file(FICHIER_ASCII);
    MYERROR = 1;
    GlobalResponse = kRequestCancelled;
    return;
  }
  RecordFile* const files[] = {&ARTICLE, &CRITMOD,  &DEBIT,        &DETVTE,   &EANART,
                               &ENTVTE,  &MODELE,   &OBJECTIF,     &SOUS_FAMILLE, &MOUVSTOCK};
  for (RecordFile* f : files) use_file(*f);

  // Start 2.
  ProgressWindow progress;
  progress.RECORDSTOPROCESS = static_cast<int32_t>(std::min<int64_t>(FICHIER_ASCII.bytes(), 2147483647));
  progress.RECORDSPERCYCLE = 1000;
  progress.open("Recherche enregistrement", cp("0% effectué"), "");
  FICHIER_ASCII.send("QUICKSCAN=on");

  // Start 3 to 5.
  if (!LOGOUT(10, {&ARTICLE, &DETVTE, &DEBIT, &ENTVTE, &OBJECTIF})) {
    BOTLOG("Erreur de protection des fichiers|" + ERROR());
    MYERROR = 1;
  } else {
    transaction = true;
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
    BOTLOG("Importation de : " + path);
  }

  auto col = [&](int n) { return std::string(clip(strip_leading(TD[n - 1].view()))); };
  // A text column as stored: control characters (a line break, ESC...) become blanks.
  auto text_col = [&](int n, size_t width) { return blank_controls(TD[n - 1].view().substr(0, width)); };
  // "Vente du <date> magasin <store> caisse <till> débit <ticket>" from the line's columns.
  auto SALE = [&] {
    return "Vente du " + col(1) + " magasin " + col(2) + " caisse " + col(3) + cp(" débit ") + col(4);
  };
  auto error_line = [&](const std::string& text) {
    BOTLOG(text);
    MYERROR = 1;
  };
  auto fail_run = [&](const std::string& text) {
    if (failed) return;
    failed = true;
    error_line(text);
    RECORDSTATUS = 1;
    progress.finish();
  };
  // The result of the write just made; a failure ends the run ("Erreur debit ...").
  auto written = [&](const std::string& what) {
    if (ERRORCODE() == 0) return true;
    fail_run(what + ERROR());
    return false;
  };
  // The result of the read just made: found, not found or at the end are all answers; a
  // failure means the records were not seen, and ends the run.
  auto read_ok = [&](const RecordFile& file) {
    if (!is_read_failure(ERRORCODE())) return true;
    fail_run(read_error_text(file.name(), ERROR()));
    return false;
  };
  // Step 6: a changed sales day.
  auto RECORD_DAY = [&] { LISTEJOURNEE.insert({EV.CODE_MAG, EV.DATE_ENT}); };

  // The unresolved-article fallback.
  auto RFS_FALLBACK = [&] {
    TEMP_DETVTE.TYPE = 1;
    TEMP_DETVTE.NO_CRITMOD = 0;
    TEMP_DETVTE.TAILLE = 0;
    TEMP_DETVTE.CODE_EAN.units = 0;
    TEMP_DETVTE.CODE_RFS = CODE_RFS;
    if (CONSERRFS == 1) {
      RFS.CODE_RFS = text_col(20, 3);
      SOUS_FAMILLE.get(RFS_K_CODE_RFS);
      if (ERRORCODE() == 0) TEMP_DETVTE.CODE_RFS = RFS.CODE_RFS;
      else read_ok(SOUS_FAMILLE);
    }
  };
  // The article of a bar code: EANART, then its criterion, then its model, as the
  // lookups leave the buffers. The import writes none of these files and its transaction
  // keeps other writers out, so each bar code is looked up once per run.
  struct ArticleLookup {
    bool found = false, criterion = false, model = false;
    EanartRecord e_art;
    CritmodRecord crm;
    ModeleRecord mod;
  };
  std::unordered_map<int64_t, ArticleLookup> articles;
  auto LOOKUP_ARTICLE = [&](int64_t code) -> const ArticleLookup& {
    auto known = articles.find(code);
    if (known != articles.end()) {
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
      if (a.criterion) {
        MOD.NO_MODELE = CRM.NO_MODELE;
        MODELE.get(MOD_K_NO_MODELE);
        a.model = ERRORCODE() == 0;
        read_ok(MODELE);
      }
    }
    a.e_art = E_ART;
    a.crm = CRM;
    a.mod = MOD;
    return articles.emplace(code, a).first->second;
  };
  // Building the detail line.
  auto CALCULDETVTE = [&] {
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
    int64_t code = IGENCOD == 1 ? L.barcode21 : L.barcode22;
    const ArticleLookup& a = LOOKUP_ARTICLE(code);
    if (!a.found || code == 0) return RFS_FALLBACK();
    TEMP_DETVTE.TYPE = 0;
    TEMP_DETVTE.NO_CRITMOD = E_ART.NO_CRITMOD;
    TEMP_DETVTE.TAILLE = E_ART.TAILLE;
    TEMP_DETVTE.CODE_EAN.units = code;
    if (!a.criterion) {
      error_line(cp("Erreur critère ") + SALE());
      return RFS_FALLBACK();
    }
    if (!a.model) {
      error_line(cp("Erreur modèle ") + SALE());
      return RFS_FALLBACK();
    }
    TEMP_DETVTE.CODE_RFS = MOD.CODE_RFS;
  };
  // The stock counters the run keeps (GESTIONSTOCK 1), written back when the lines are done.
  ImportStock stock(GESTIONSTOCK == 1, NO_ART, read_ok, written);
  // Deletes the detail lines of the ticket NO_DEBIT from position `after` + 1 on; each
  // gives back its stock when `give_back` (a line removed at the source; the lines of a
  // ticket deleted by a group's clean-up leave the counters as they are). `what` names
  // the ticket in the log lines.
  auto DELETE_LINES_AFTER = [&](uint32_t no_debit, int64_t after, bool give_back, const std::string& what) {
    int64_t position = 0;
    DVT.NO_DEBIT = no_debit;
    DETVTE.set_from(DVT_K_NO_DEB);
    for (DETVTE.next(); ERRORCODE() == 0 && DVT.NO_DEBIT == no_debit; DETVTE.next()) {
      if (++position <= after) continue;
      DetvteRecord line = DVT;
      DETVTE.del();
      if (!written("Erreur suppression detvte ")) return false;
      if (give_back) stock.MOINSTOCK(line);
      stock.forget(line.NO_DETVTE);
      ++done.lines_deleted;
      if (!what.empty())
        BOTLOG(cp("Suppression du détail vente n° ") + std::to_string(position) + " de la " + what);
    }
    return read_ok(DETVTE);
  };
  // The ticket's lines are over: its detail lines beyond the last position the file
  // gave were removed at the source, and go here too. A ticket this run made holds
  // only the file's lines; one with a refused line is left as it is.
  auto END_OF_TICKET_LINES = [&] {
    TicketInFile t = ticket_lines;
    ticket_lines = TicketInFile{};
    if (t.NO_DEBIT == 0 || t.created || t.unsafe || failed) return;
    if (refused_tickets.count({t.date, t.store, t.till, t.ticket})) return;
    if (t.looked_at == t.last_position && !t.lines_after) return;
    std::string what = "Vente du " + FORMAT(t.date, "@d6") + " magasin " + FORMAT(t.store, "@n05") + " caisse " +
                       std::to_string(t.till) + cp(" débit ") + std::to_string(t.ticket);
    int64_t before = done.lines_deleted;
    if (DELETE_LINES_AFTER(t.NO_DEBIT, t.last_position, true, what) && done.lines_deleted > before)
      LISTEJOURNEE.insert({t.store, t.date});
  };

  // Step 1: the previous group's tickets after the highest one of the group are deleted
  // with their lines.
  auto CLEAN_UP_GROUP = [&] {
    if (OLDCAISSE == -1) return;
    if (group_unsafe) {
      group_unsafe = false;
      BOTLOG(cp("Nettoyage non fait de la Vente du ") + FORMAT(OLDDATE, "@d6") + " magasin " + std::to_string(OLDMAG) +
             " caisse " + std::to_string(OLDCAISSE) + cp(" : une ligne refusée peut en faire partie"));
      return;
    }
    ticket_in_buffer = false;  // the walk below reads other tickets into the buffer
    DEBIT.clear();
    DEB.NO_ENT = OLDENT;
    DEB.CAISSE = static_cast<uint8_t>(OLDCAISSE);
    DEB.NO_TICKET = GROUPMAXTICKET;
    DEBIT.set_from(DEB_K_ENT_CAI_DEB);
    for (DEBIT.next(); ERRORCODE() == 0 && DEB.NO_ENT == OLDENT && DEB.CAISSE == OLDCAISSE; DEBIT.next()) {
      if (DEB.NO_TICKET <= GROUPMAXTICKET) continue;
      uint16_t deleted = DEB.NO_TICKET;
      DEBIT.del();
      if (!written("Erreur suppression debit ")) return;
      ++done.tickets_deleted;
      if (!DELETE_LINES_AFTER(DEB.NO_DEBIT, 0, false, "")) return;
      BOTLOG(cp("Suppression du débit de la Vente du ") + FORMAT(OLDDATE, "@d6") + " magasin " +
             std::to_string(OLDMAG) + " caisse " + std::to_string(OLDCAISSE) + cp(" débit ") +
             std::to_string(deleted));
    }
    read_ok(DEBIT);
    GROUPMAXTICKET = 0;
  };
  // A refused line still belongs to its group: its ticket counts for the group's
  // clean-up, so that bad input never deletes a stored ticket. A line whose group
  // cannot be read makes the clean-up of the current group unsafe.
  auto NOTE_REFUSED_LINE = [&](int columns) {
    ImportLine g;
    if (!read_group(TD, columns, g)) {
      group_unsafe = true;
      ticket_lines.unsafe = next_ticket_unsafe = true;
      return;
    }
    refused_tickets.insert({g.date, g.store, g.till, g.ticket});
    if (g.till == OLDCAISSE && g.date == OLDDATE && g.store == OLDMAG) {
      GROUPMAXTICKET = std::max<uint16_t>(GROUPMAXTICKET, static_cast<uint16_t>(g.ticket));
      return;
    }
    END_OF_TICKET_LINES();
    CLEAN_UP_GROUP();
    if (failed) return;
    // The refused line opens a group: the day, when it exists, is the group's.
    ENTVTE.clear();
    EV.DATE_ENT = g.date;
    EV.CODE_MAG = static_cast<uint16_t>(g.store);
    ENTVTE.get(EV_K_MAG_DATE);
    OLDENT = ERRORCODE() == 0 ? EV.NO_ENT : 0;
    if (!read_ok(ENTVTE)) return;
    day_in_buffer = ticket_in_buffer = false;
    OLDCAISSE = int32_t(g.till);
    OLDDATE = g.date;
    OLDMAG = int32_t(g.store);
    OLDCODEDEB = GROUPMAXTICKET = static_cast<uint16_t>(g.ticket);
  };

  // Handling one line.
  auto HANDLE_LINE = [&] {
    int columns = FILTRE_DONNNE(ASCII.RECORD.view(), TD, ";");
    if (TD[0].blank()) return;
    std::string why;
    if (FICHIER_ASCII.last_line_cut()) why = cp("la ligne dépasse 1000 caractères");
    if (why.empty()) read_line(TD, columns, L, why);
    if (!why.empty()) {
      error_line("Erreur ligne " + std::to_string(line_number) + " : " + why + cp(", la ligne est ignorée"));
      NOTE_REFUSED_LINE(columns);
      return;
    }
    // The lines of the previous ticket are over when this line is of another one.
    if (ticket_lines.NO_DEBIT != 0 && (L.date != ticket_lines.date || L.store != ticket_lines.store ||
                                       L.till != ticket_lines.till || L.ticket != ticket_lines.ticket))
      END_OF_TICKET_LINES();
    // Step 1.
    if (L.till != OLDCAISSE || L.date != OLDDATE || L.store != OLDMAG) {
      CLEAN_UP_GROUP();
      group_unsafe = false;
    }
    if (failed) return;
    // Step 2: the sales day (still in the buffer when the previous line had the same).
    bool same_day = day_in_buffer && EV.DATE_ENT == L.date && EV.CODE_MAG == L.store;
    if (!same_day) {
      ENTVTE.clear();
      EV.DATE_ENT = L.date;
      EV.CODE_MAG = static_cast<uint16_t>(L.store);
      ENTVTE.get(EV_K_MAG_DATE);
      if (!read_ok(ENTVTE)) return;
    }
    if (same_day) {
      // Nothing to fetch or change: the day was written as this line needs it.
    } else if (ERRORCODE() != 0) {
      ENTVTE.clear();
      EV.DATE_ENT = L.date;
      EV.CODE_MAG = static_cast<uint16_t>(L.store);
      if (GESTIONSTOCK == 1) EV.ETAT = 2;
      EV.LIBELLE = "Import Auto " + FORMAT(TODAY(), "@d6");
      EV.NO_ENT = NO_ENT++;
      ENTVTE.add();
      if (!written("Erreur entvte ")) return;
      ++done.days_added;
    } else if (GESTIONSTOCK == 0 && EV.ETAT == 2) {
      EV.ETAT = 1;
      ENTVTE.put();
      if (!written("Erreur entvte ")) return;
    }
    day_in_buffer = true;
    DATEMIN = std::min(DATEMIN, EV.DATE_ENT);
    DATEMAX = std::max(DATEMAX, EV.DATE_ENT);
    MAGMIN = std::min<int32_t>(MAGMIN, EV.CODE_MAG);
    MAGMAX = std::max<int32_t>(MAGMAX, EV.CODE_MAG);

    // Step 3: the ticket (still in the buffer, as stored, when the previous line had the
    // same).
    const bool from_buffer =
        ticket_in_buffer && DEB.NO_ENT == EV.NO_ENT && DEB.NO_TICKET == L.ticket && DEB.CAISSE == L.till;
    bool found = from_buffer;
    if (!found) {
      DEBIT.clear();
      DEB.NO_ENT = EV.NO_ENT;
      DEB.NO_TICKET = static_cast<uint16_t>(L.ticket);
      DEB.CAISSE = static_cast<uint8_t>(L.till);
      DEBIT.get(DEB_K_ENT_CAI_DEB);
      found = ERRORCODE() == 0;
      if (!read_ok(DEBIT)) return;
    }
    if (!from_buffer) lines_of_new_ticket = -1;
    ticket_in_buffer = false;
    Text<3> types[4] = {Text<3>(text_col(7, 3)), Text<3>(text_col(9, 3)), Text<3>(text_col(11, 3)),
                        Text<3>(text_col(13, 3))};
    Text<20> lib(text_col(24, 20));
    auto FILL_TICKET = [&] {
      DEB.CODE_DEB = static_cast<uint16_t>(L.code_deb);
      DEB.RENDU.units = L.rendu;
      DEB.TYPE_REG1 = types[0];
      DEB.MONTANT1.units = L.amounts[0];
      DEB.TYPE_REG2 = types[1];
      DEB.MONTANT2.units = L.amounts[1];
      DEB.TYPE_REG3 = types[2];
      DEB.MONTANT3.units = L.amounts[2];
      DEB.TYPE_REG4 = types[3];
      DEB.MONTANT4.units = L.amounts[3];
      DEB.LIB = lib;
      DEB.MAJ = 2;
    };
    if (!found) {
      FILL_TICKET();
      DEB.NO_DEBIT = NO_DEBIT++;
      DEBIT.add();
      if (!written("Erreur debit ")) return;
      ticket_in_buffer = true, lines_of_new_ticket = 0;
      ++done.tickets_added;
      RECORD_DAY();
    } else {
      ticket_in_buffer = true;
      bool same = DEB.CODE_DEB == L.code_deb && DEB.RENDU.units == L.rendu && DEB.TYPE_REG1 == types[0] &&
                  DEB.MONTANT1.units == L.amounts[0] && DEB.TYPE_REG2 == types[1] &&
                  DEB.MONTANT2.units == L.amounts[1] && DEB.TYPE_REG3 == types[2] &&
                  DEB.MONTANT3.units == L.amounts[2] && DEB.TYPE_REG4 == types[3] &&
                  DEB.MONTANT4.units == L.amounts[3] && DEB.LIB == lib;
      if (!same) {
        BOTLOG(cp("Modification du débit de la ") + SALE());
        FILL_TICKET();
        DEBIT.put();
        if (!written("Erreur debit ")) return;
        ++done.tickets_changed;
        RECORD_DAY();
      }
    }
    if (ticket_lines.NO_DEBIT != DEB.NO_DEBIT) {
      ticket_lines = TicketInFile{DEB.NO_DEBIT, lines_of_new_ticket >= 0, next_ticket_unsafe, 0, -1, true,
                                  EV.DATE_ENT, EV.CODE_MAG, DEB.NO_TICKET, DEB.CAISSE};
      next_ticket_unsafe = false;
    }
    ticket_lines.last_position = std::max(ticket_lines.last_position, L.position);

    // Step 4: the detail line at its position in the ticket.
    if (L.position != 0) {
      CPTDETVTE = 0;
      if (lines_of_new_ticket >= 0 && L.position > lines_of_new_ticket) {
        // A ticket this run created holds only the lines this run added to it: the new
        // position lies past them, without reading them again.
        CPTDETVTE = lines_of_new_ticket;
      } else {
        DVT.NO_DEBIT = DEB.NO_DEBIT;
        DETVTE.set_from(DVT_K_NO_DEB);
        for (DETVTE.next(); ERRORCODE() == 0 && DVT.NO_DEBIT == DEB.NO_DEBIT; DETVTE.next())
          if (++CPTDETVTE == L.position) break;
        if (!read_ok(DETVTE)) return;
      }
      const DetvteRecord stored = DVT;
      CALCULDETVTE();
      if (failed) return;
      if (CPTDETVTE != L.position) {
        TEMP_DETVTE.NO_DETVTE = NO_DETVTE++;
        stock.CALCULSTOCK(TEMP_DETVTE, false);
        DVT = TEMP_DETVTE;
        DETVTE.add();
        if (!written("Erreur detvte ")) return;
        if (lines_of_new_ticket >= 0) ++lines_of_new_ticket;
        ++done.lines_added;
        RECORD_DAY();
        // The new line is the ticket's last.
        ticket_lines.looked_at = L.position;
        ticket_lines.lines_after = false;
      } else {
        bool same = stored.CODE_MAG == TEMP_DETVTE.CODE_MAG && stored.CODE_VEND == TEMP_DETVTE.CODE_VEND &&
                    stored.DATE_VTE == TEMP_DETVTE.DATE_VTE && stored.QTE == TEMP_DETVTE.QTE &&
                    stored.PV.units == TEMP_DETVTE.PV.units && stored.PVT.units == TEMP_DETVTE.PVT.units &&
                    stored.PA.units == TEMP_DETVTE.PA.units && stored.CODE_EAN.units == TEMP_DETVTE.CODE_EAN.units &&
                    stored.CODE_RFS == TEMP_DETVTE.CODE_RFS && stored.HEURE == TEMP_DETVTE.HEURE &&
                    stored.TYPE == TEMP_DETVTE.TYPE && stored.LIB == TEMP_DETVTE.LIB &&
                    stored.NO_CRITMOD == TEMP_DETVTE.NO_CRITMOD && stored.TAILLE == TEMP_DETVTE.TAILLE;
        if (!same || (stored.MAJ != 2 && GESTIONSTOCK == 1)) {
          BOTLOG(cp("Modification du détail vente n° ") + std::to_string(CPTDETVTE) + " de la " + SALE());
          TEMP_DETVTE.NO_DETVTE = stored.NO_DETVTE;
          stock.MOINSTOCK(stored);
          stock.CALCULSTOCK(TEMP_DETVTE, true);
          if (failed) return;
          DVT = TEMP_DETVTE;
          DETVTE.put();
          if (!written("Erreur put detvte ")) return;
          ++done.lines_changed;
          RECORD_DAY();
        }
        // Whether lines follow this one in the ticket.
        DETVTE.next();
        ticket_lines.looked_at = L.position;
        ticket_lines.lines_after = ERRORCODE() == 0 && DVT.NO_DEBIT == DEB.NO_DEBIT;
        if (!read_ok(DETVTE)) return;
      }
    }

    // Step 5: the group of this line.
    bool same_group = DEB.CAISSE == OLDCAISSE && EV.DATE_ENT == OLDDATE && EV.CODE_MAG == OLDMAG;
    GROUPMAXTICKET = same_group ? std::max(GROUPMAXTICKET, DEB.NO_TICKET) : DEB.NO_TICKET;
    OLDCAISSE = DEB.CAISSE;
    OLDDATE = EV.DATE_ENT;
    OLDMAG = EV.CODE_MAG;
    OLDCODEDEB = DEB.NO_TICKET;
    OLDENT = EV.NO_ENT;
  };

  // Reads the next line; at the end of the file the reading is over. A line that cannot
  // be read ends the run: the lines after it were never seen.
  auto GETNEXTLINE = [&] {
    FICHIER_ASCII.next();
    if (ERRORCODE() == 0) {
      ++line_number;
      int32_t bytes = static_cast<int32_t>(FICHIER_ASCII.last_read_bytes());
      bytes_this_step += bytes;
      progress.count_record(bytes);
      return true;
    }
    if (ERRORCODE() != kRecordNotAvailable) {
      std::string reason = ERROR();
      StandardWarning(kWarnRecordFetchError, "FICHIER_ASCII");
      fail_run(read_error_text(path, reason));
      return false;
    }
    RECORDSTATUS = 1;
    LOCALRESPONSE = line_number == 0 ? 2 : 1;
    progress.finish();
    return false;
  };

  if (transaction) {
    while (progress.window.accept()) {
      switch (progress.window.event()) {
        case Event::kOpenWindow:
          FICHIER_ASCII.set();
          GETNEXTLINE();
          break;
        case Event::kTimer:
          // Lines until at least 1,000 bytes were read in this step.
          bytes_this_step = 0;
          while (RECORDSTATUS == 0 && bytes_this_step < 1000) {
            HANDLE_LINE();
            if (RECORDSTATUS == 0) GETNEXTLINE();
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
    FICHIER_ASCII.send("QUICKSCAN=off");
  }
  progress.window.close();

  // End of the run: nothing of a run that failed is kept.
  if (transaction) {
    END_OF_TICKET_LINES();
    if (!failed) done.articles_changed = stock.store();
    if (!failed && !CONTROLVENTE(LISTEJOURNEE, MYERROR)) failed = true;
    if (!failed && !COMMIT()) {
      error_line("Erreur de validation de l'importation : " + ERROR());
      failed = true;
    }
    if (failed) {
      ROLLBACK();
      BOTLOG(cp("Importation annulée : aucune modification n'est enregistrée"));
    } else {
      BOTLOG(summary_line(done));
      if (GESTIONSTOCK != 1 && MAJAUTO != 0 && DATEMAX != 0)
        P_MJ_VTE(DATEMIN, DATEMAX, static_cast<int16_t>(MAGMIN), static_cast<int16_t>(MAGMAX), 0, 99, 0);
    }
  }
  for (RecordFile* f : files) release_file(*f);
  release_file(FICHIER_ASCII);
  GlobalResponse = failed ? kRequestCancelled : LOCALRESPONSE != 0 ? LOCALRESPONSE : kRequestCancelled;
}

}  // namespace plugin
