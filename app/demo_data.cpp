/*
 * Generates a demo head office inside one database transaction. DemoOffice opens thirteen record
 * files and refuses an office that already holds stores or sales. It then fills in order the
 * sub-families, the models with their bar codes, each store with an article per model and size,
 * the members, and for each day and store a sales day. Every record is built in its file's buffer
 * (cleared, fields set, then added), so call order matters: detail lines are added while the
 * ticket in DEB is still being filled. After the first failed add nothing more is written, and the
 * transaction is rolled back.
 */
#include "app/demo_data.h"

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/base/picture.h"
#include "host/library/data_library.h"
#include "host/store/record_store.h"
#include "host/store/records.h"

namespace app {
namespace {

using namespace host;

// Uniform integers from a Mersenne twister, the same on every platform (unlike the
// standard distributions).
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  // The range is inclusive: between(1, 3) gives 1 plus the draw modulo 3, so 1, 2 or 3.
  int between(int low, int high) { return low + int(engine_() % uint32_t(high - low + 1)); }
  // Draws 1..100 and is true for the first `percent` values, so chance(0) is never true and
  // chance(100) always is.
  bool chance(int percent) { return between(1, 100) <= percent; }

 private:
  std::mt19937 engine_;
};

struct SubFamily {
  const char* code;
  const char* label;
};
constexpr std::array<SubFamily, 8> kSubFamilies = {{{"CHA", "Chaussures de ville"},
                                                    {"SPO", "Chaussures de sport"},
                                                    {"TEX", "Textile"},
                                                    {"ACC", "Accessoires"},
                                                    {"ENF", "Enfant"},
                                                    {"MAR", "Maroquinerie"},
                                                    {"RA", "Randonnée"},
                                                    {"ENT", "Entretien"}}};
constexpr std::array<const char*, 12> kCities = {"Bordeaux", "Périgueux",      "Agen",     "Pau",
                                                 "Bayonne",  "Mérignac",       "Arcachon", "Libourne",
                                                 "Dax",      "Mont-de-Marsan", "Bègles",   "Cognac"};
constexpr std::array<const char*, 10> kNames = {"Dupré", "Lefèvre", "Martin", "Bérard", "Garçon",
                                                "Noël",  "Rivière", "Petit",  "Moreau", "Laurent"};
constexpr std::array<const char*, 10> kFirstNames = {"Hélène", "François", "Gaëlle", "Jérôme", "Zoé",
                                                     "Loïc",   "Amélie",   "Cédric", "Agnès",  "Théo"};
constexpr std::array<const char*, 8> kModelWords = {"Derby", "Basket", "Polo",    "Ceinture",
                                                    "Botte", "Sac",    "Sandale", "Chaussette"};

struct Model {
  uint32_t critmod;
  // rfs is the sub-family code the model was drawn into.
  std::string rfs, label;
  int price;                   // cents
  std::vector<int64_t> codes;  // bar code per size (1..4), supplier or internal
};

// The records of one sales day of a store being made: its tills' cash and ticket numbers.
struct DayInMaking {
  // The cash and ticket_no vectors are indexed by till number 1..tills, with slot 0 unused;
  // minutes is the day's clock and starts at 9:00.
  int32_t day = 0;
  uint16_t store = 0;
  int tills = 0;
  std::vector<int64_t> cash;
  std::vector<uint16_t> ticket_no;
  int64_t total = 0;
  int minutes = 9 * 60;
};

// The generation of a demo head office: reference files, stores and their articles,
// members, then every sales day of every store, in one transaction. The same seed gives
// the same records: the random draws keep their order.
class DemoOffice {
 public:
  DemoOffice(const DemoOptions& o, DemoSummary& summary, std::string& error)
      : o_(o), summary_(summary), error_(error), rnd_(o.seed) {}
  bool make();

 private:
  bool open_files();
  void release_files();
  // Adds the file's buffer; the first failure is kept and ends the generation.
  void add(RecordFile& file);
  void make_sub_families();
  void make_models();
  void make_model_codes(Model& model, int m);
  void make_stores();
  void make_members();
  void make_sales();
  void make_day(DayInMaking& d);
  void make_ticket(DayInMaking& d);
  int64_t make_line(const DayInMaking& d);
  void pay(int64_t total, DayInMaking& d, int till);
  void bank_tills(const DayInMaking& d);

  const DemoOptions& o_;
  DemoSummary& summary_;
  std::string& error_;
  Random rnd_;
  bool ok_ = true;
  std::vector<Model> models_;
  std::vector<uint16_t> stores_;
  uint32_t no_ent_ = 0, no_debit_ = 0, no_detvte_ = 0;
  const std::vector<RecordFile*> files_ = {&ENTVTE,       &DEBIT, &DETVTE,  &ARTICLE, &EANART,   &CRITMOD,      &MODELE,
                                           &SOUS_FAMILLE, &BANK,  &MAGASIN, &MEMBRE,  &OBJECTIF, &CONTROLEXPORT};
  FilesInUse in_use_;  // released on every way out
};

bool DemoOffice::make() {
  if (!open_files()) return false;
  RecordStore* db = RecordStore::get();
  if (!db->begin_transaction(10)) {
    error_ = ERROR();
    release_files();
    return false;
  }
  make_sub_families();
  make_models();
  make_stores();
  make_members();
  make_sales();
  // The store count is reported even when the generation failed.
  summary_.stores = int(stores_.size());
  if (!ok_)
    db->rollback();
  else if (!db->commit())
    ok_ = false, error_ = ERROR();
  release_files();
  return ok_;
}

// The files, opened; an office that holds stores or sales already is refused.
bool DemoOffice::open_files() {
  for (RecordFile* f : files_) {
    in_use_.use({f});
    if (ERRORCODE()) {
      error_ = std::string(f->name()) + ": " + ERROR();
      return false;
    }
  }
  // Only the sales headers and the stores are checked for emptiness.
  if (ENTVTE.records() == 0 && MAGASIN.records() == 0) return true;
  release_files();
  error_ = "the head office already holds stores or sales; demo data goes into an empty one";
  return false;
}

void DemoOffice::release_files() { in_use_.release(); }

void DemoOffice::add(RecordFile& file) {
  // After a failure every later add does nothing, so error_ keeps the first failure's text.
  if (!ok_) return;
  file.add();
  if (ERRORCODE() != 0) {
    ok_ = false;
    error_ = std::string(file.name()) + ": " + ERROR();
  }
}

void DemoOffice::make_sub_families() {
  for (const SubFamily& s : kSubFamilies) {
    SOUS_FAMILLE.clear();
    RFS.CODE_RFS = s.code;
    RFS.LIBELLE = cp(s.label);
    add(SOUS_FAMILLE);
  }
}

void DemoOffice::make_models() {
  // Models 1..40 get critmod 1001..1040; the loop stops early once an add has failed.
  for (int m = 1; m <= 40 && ok_; ++m) {
    Model model;
    model.critmod = 1000 + uint32_t(m);
    model.rfs = kSubFamilies[size_t(rnd_.between(0, int(kSubFamilies.size()) - 1))].code;
    // The word is picked by m modulo 8, so models 1 and 9 share one.
    model.label = std::string(kModelWords[size_t(m) % kModelWords.size()]) + " " + FORMAT(m, "@n03");
    // Price in cents, half the time ten cents under a round amount: a draw of 45 gives 4500 or
    // 4490.
    model.price = rnd_.between(5, 120) * 100 - (rnd_.chance(50) ? 10 : 0);
    MODELE.clear();
    MOD.NO_MODELE = uint32_t(m);
    MOD.CODE_RFS = model.rfs;
    MOD.LIBELLE = model.label;
    add(MODELE);
    CRITMOD.clear();
    CRM.NO_MODELE = uint32_t(m);
    CRM.NO_CRITMOD = model.critmod;
    add(CRITMOD);
    make_model_codes(model, m);
    models_.push_back(std::move(model));
  }
}

// The bar codes of a model's four sizes: the internal one, and most articles also carry
// their supplier's code.
void DemoOffice::make_model_codes(Model& model, int m) {
  for (uint8_t size = 1; size <= 4; ++size) {
    // The internal code comes back as digits and is parsed to an integer.
    int64_t internal = std::stoll(EANZABO(model.critmod, size));
    EANART.clear();
    E_ART.EAN13.units = internal;
    E_ART.NO_CRITMOD = model.critmod;
    E_ART.TAILLE = size;
    add(EANART);
    int64_t code = internal;
    // Models whose number is a multiple of 3 keep only the internal code. The others also get a
    // supplier code, and that one is what the sales lines use.
    if (m % 3 != 0) {
      std::string twelve =
          "3" + FORMAT(int64_t(rnd_.between(10000, 99999)) * 1000000 + model.critmod * 10 + size, "@n011");
      code = std::stoll(twelve + char('0' + ean13_check_digit(twelve)));
      E_ART.EAN13.units = code;
      add(EANART);
    }
    model.codes.push_back(code);
  }
}

void DemoOffice::make_stores() {
  for (int s = 0; s < o_.stores && ok_; ++s) {
    // Store codes go 10, 17, 24 and so on.
    uint16_t code = uint16_t(10 + 7 * s);
    stores_.push_back(code);
    MAGASIN.clear();
    MAG.CODE_MAG = code;
    MAG.NOM = cp("Zabo ") + cp(kCities[size_t(s) % kCities.size()]);
    MAG.VILLE = cp(kCities[size_t(s) % kCities.size()]);
    add(MAGASIN);
    // Store s numbers its articles from s*1000 + 1; with 40 models and 4 sizes, store 1 uses
    // 1001..1160.
    uint32_t no_art = uint32_t(s) * 1000;
    for (const Model& m : models_)
      for (uint8_t size = 1; size <= 4; ++size) {
        ARTICLE.clear();
        ART.CODE_MAG = code;
        ART.TAILLE = size;
        ART.NO_CRITMOD = m.critmod;
        ART.NO_ART = ++no_art;
        add(ARTICLE);
      }
  }
}

void DemoOffice::make_members() {
  for (int k = 0; k < 50 && ok_; ++k) {
    MEMBRE.clear();
    // Two members per client, 1 and 2: k = 0 and 1 give client 5000, and k = 48 and 49 give client
    // 5024.
    MEM.NO_CLIENT = 5000 + k / 2;
    MEM.NO_MEMBRE = uint8_t(1 + k % 2);
    MEM.NOM = cp(kNames[size_t(k) % kNames.size()]);
    MEM.PRENOM = cp(kFirstNames[size_t(k * 7) % kFirstNames.size()]);
    MEM.NO_CARTE.units = 2900000000000LL + k * 1037;
    add(MEMBRE);
  }
}

void DemoOffice::make_sales() {
  // The days run forward to `until`, the outer loop by day and the inner by store, so header
  // numbers grow day by day. With 30 days, the first day is until - 29.
  int32_t until = o_.until ? o_.until : TODAY() - 1;
  for (int32_t day = until - o_.days + 1; day <= until && ok_; ++day)
    for (uint16_t store : stores_) {
      DayInMaking d;
      d.day = day;
      d.store = store;
      make_day(d);
    }
}

// A sales day: its header, its tickets, its tills' banking and its objective.
void DemoOffice::make_day(DayInMaking& d) {
  ENTVTE.clear();
  EV.DATE_ENT = d.day;
  EV.CODE_MAG = d.store;
  EV.ETAT = rnd_.chance(3) ? 1 : 2;
  // no_ent_ stays the current header number, which make_ticket and bank_tills read.
  EV.NO_ENT = ++no_ent_;
  EV.LIBELLE = cp("Journée du ") + FORMAT(d.day, "@d6");
  add(ENTVTE);
  ++summary_.days;
  d.tills = rnd_.between(1, 3);
  // One slot more than the tills, so a till number indexes the vectors directly.
  d.cash.assign(size_t(d.tills) + 1, 0);
  d.ticket_no.assign(size_t(d.tills) + 1, 0);
  for (int t = 0; t < o_.tickets; ++t) make_ticket(d);
  bank_tills(d);
  OBJECTIF.clear();
  OBJ.DATE = d.day;
  OBJ.CODE_MAG = d.store;
  // The day's total in cents, given in units.
  OBJ.REALISE = float(double(d.total) / 100.0);
  add(OBJECTIF);
}

void DemoOffice::make_ticket(DayInMaking& d) {
  int till = rnd_.between(1, d.tills);
  DEBIT.clear();
  // Each till numbers its tickets from 1 on each day.
  DEB.NO_TICKET = ++d.ticket_no[size_t(till)];
  DEB.CAISSE = uint8_t(till);
  DEB.CODE_DEB = uint16_t(rnd_.between(0, 2));
  DEB.NO_ENT = no_ent_;
  DEB.NO_DEBIT = ++no_debit_;
  DEB.MAJ = 2;
  DEB.LIB = "Ticket " + std::to_string(DEB.NO_TICKET);
  // One ticket in five names a member, drawn with the mapping make_members used, so the client and
  // member pair exists.
  if (rnd_.chance(20)) {
    int k = rnd_.between(0, 49);
    DEB.NO_CLIENT = uint32_t(5000 + k / 2);
    DEB.NO_MEMBRE = uint8_t(1 + k % 2);
  }
  // The clock moves 1 to 8 minutes per ticket and stops at 19:30.
  d.minutes = std::min(d.minutes + rnd_.between(1, 8), 19 * 60 + 30);
  int64_t total = 0;
  int lines = rnd_.between(1, 6);
  for (int l = 0; l < lines; ++l) total += make_line(d);
  // pay fills DEB's payment fields, so it runs before DEBIT is added.
  pay(total, d, till);
  add(DEBIT);
  d.total += total;
  ++summary_.tickets;
}

// A detail line of the ticket in DEB; returns its total.
int64_t DemoOffice::make_line(const DayInMaking& d) {
  const Model& m = models_[size_t(rnd_.between(0, int(models_.size()) - 1))];
  uint8_t size = uint8_t(rnd_.between(1, 4));
  DETVTE.clear();
  DVT.CODE_MAG = d.store;
  DVT.CODE_VEND = uint16_t(rnd_.between(1, 5));
  DVT.DATE_VTE = d.day;
  // A quantity of -1 (6 in 100 lines) makes the line total negative.
  DVT.QTE = int16_t(rnd_.chance(6) ? -1 : rnd_.between(1, 3));
  DVT.PV.units = m.price;
  int64_t pvt = DVT.QTE * int64_t(m.price);
  // The tenth is truncated toward zero: 8980 becomes 8082, and -4490 becomes -4041.
  if (rnd_.chance(10)) pvt -= pvt / 10;  // a discount
  DVT.PVT.units = pvt;
  DVT.PA.units = m.price / 2;
  DVT.CODE_EAN.units = m.codes[size - 1];
  DVT.CODE_RFS = m.rfs;
  // 615 minutes give 10:15 plus a random second.
  DVT.HEURE = *time_value(d.minutes / 60, d.minutes % 60, rnd_.between(0, 59));
  DVT.MAJ = 2;
  DVT.TYPE = 0;
  DVT.LIB = m.label;
  DVT.NO_CRITMOD = m.critmod;
  DVT.TAILLE = size;
  DVT.NO_DEBIT = no_debit_;
  DVT.NO_DETVTE = ++no_detvte_;
  add(DETVTE);
  ++summary_.lines;
  return pvt;
}

// The payments of the ticket in DEB: payments less change equal the lines' total.
void DemoOffice::pay(int64_t total, DayInMaking& d, int till) {
  // A ticket whose returns outweigh its sales is settled in cash, which lowers the till's cash.
  if (total <= 0) {
    DEB.TYPE_REG1 = "ESP";
    DEB.MONTANT1.units = total;
    d.cash[size_t(till)] += total;
    return;
  }
  switch (rnd_.between(0, 3)) {
    case 0: {  // cash, with change given
      // Rounded up to the next 1000 cents: 8082 is paid with 9000, with 918 given back. Only the
      // total counts in the till's cash.
      int64_t paid = (total + 999) / 1000 * 1000;
      DEB.TYPE_REG1 = "ESP";
      DEB.MONTANT1.units = paid;
      DEB.RENDU.units = paid - total;
      d.cash[size_t(till)] += total;
      break;
    }
    case 1:
      DEB.TYPE_REG1 = "CB";
      DEB.MONTANT1.units = total;
      break;
    case 2:
      DEB.TYPE_REG1 = "CHQ";
      DEB.MONTANT1.units = total;
      break;
    default: {  // a voucher, the rest by card
      // The voucher covers at most 1000 cents: a total of 800 leaves 0 for the card.
      int64_t voucher = std::min<int64_t>(total, 1000);
      DEB.TYPE_REG1 = "BA";
      DEB.MONTANT1.units = voucher;
      DEB.TYPE_REG2 = "CB";
      DEB.MONTANT2.units = total - voucher;
      break;
    }
  }
}

// The banking of each till, its float included; some tills bank nothing.
void DemoOffice::bank_tills(const DayInMaking& d) {
  for (int till = 1; till <= d.tills; ++till) {
    // A till with no ticket, and one till in ten otherwise, banks nothing.
    if (d.ticket_no[size_t(till)] == 0 || rnd_.chance(10)) continue;
    BANK.clear();
    BAN.NO_ENT = int32_t(no_ent_);
    BAN.CAISSE = uint8_t(till);
    // The cash plus a float of 2000 cents, in units: 8082 banks 100.82.
    BAN.MONTANT = double(d.cash[size_t(till)] + 2000) / 100.0;
    add(BANK);
  }
}

}  // namespace

bool make_demo_data(const DemoOptions& o, DemoSummary& summary, std::string& error) {
  return DemoOffice(o, summary, error).make();
}

}  // namespace app
