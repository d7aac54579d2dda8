#include "app/demo_data.h"

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/database.h"
#include "host/dates.h"
#include "host/error_state.h"
#include "host/picture.h"
#include "host/records.h"

namespace app {
namespace {

using namespace host;

// Uniform integers from a Mersenne twister, the same on every platform (unlike the
// standard distributions).
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  int between(int low, int high) { return low + int(engine_() % uint32_t(high - low + 1)); }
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
constexpr std::array<const char*, 12> kCities = {"Bordeaux", "Périgueux", "Agen",    "Pau",   "Bayonne", "Mérignac",
                                                 "Arcachon", "Libourne",  "Dax",     "Mont-de-Marsan", "Bègles", "Cognac"};
constexpr std::array<const char*, 10> kNames = {"Dupré", "Lefèvre", "Martin", "Bérard", "Garçon",
                                                "Noël",  "Rivière", "Petit",  "Moreau", "Laurent"};
constexpr std::array<const char*, 10> kFirstNames = {"Hélène", "François", "Gaëlle", "Jérôme", "Zoé",
                                                     "Loïc",   "Amélie",   "Cédric", "Agnès",  "Théo"};
constexpr std::array<const char*, 8> kModelWords = {"Derby", "Basket", "Polo", "Ceinture",
                                                    "Botte", "Sac",    "Sandale", "Chaussette"};


}  // namespace

bool make_demo_data(const DemoOptions& o, DemoSummary& summary, std::string& error) {
  Random rnd(o.seed);
  int32_t until = o.until ? o.until : TODAY() - 1;
  std::vector<RecordFile*> files = {&ENTVTE, &DEBIT,  &DETVTE, &ARTICLE, &EANART, &CRITMOD, &MODELE,
                                    &SOUS_FAMILLE, &BANK, &MAGASIN, &MEMBRE, &OBJECTIF, &CONTROLEXPORT};
  for (RecordFile* f : files) {
    use_file(*f);
    if (ERRORCODE()) {
      error = std::string(f->name()) + ": " + ERROR();
      return false;
    }
  }
  auto release_all = [&] {
    for (RecordFile* f : files) release_file(*f);
  };
  if (ENTVTE.records() > 0 || MAGASIN.records() > 0) {
    release_all();
    error = "the head office already holds stores or sales; demo data goes into an empty one";
    return false;
  }
  Database* db = Database::get();
  if (!db->begin_transaction(10)) {
    error = ERROR();
    release_all();
    return false;
  }
  bool ok = true;
  // Adds the file's buffer; the first failure is kept and ends the generation.
  auto add = [&](RecordFile& file) {
    if (!ok) return;
    file.add();
    if (ERRORCODE() != 0) {
      ok = false;
      error = std::string(file.name()) + ": " + ERROR();
    }
  };

  for (const SubFamily& s : kSubFamilies) {
    SOUS_FAMILLE.clear();
    RFS.CODE_RFS = s.code;
    RFS.LIBELLE = cp(s.label);
    add(SOUS_FAMILLE);
  }

  struct Model {
    uint32_t critmod;
    std::string rfs, label;
    int price;  // cents
    std::vector<int64_t> codes;  // bar code per size (1..4), supplier or internal
  };
  std::vector<Model> models;
  for (int m = 1; m <= 40 && ok; ++m) {
    Model model;
    model.critmod = 1000 + uint32_t(m);
    model.rfs = kSubFamilies[size_t(rnd.between(0, int(kSubFamilies.size()) - 1))].code;
    model.label = std::string(kModelWords[size_t(m) % kModelWords.size()]) + " " + FORMAT(m, "@n03");
    model.price = rnd.between(5, 120) * 100 - (rnd.chance(50) ? 10 : 0);
    MODELE.clear();
    MOD.NO_MODELE = uint32_t(m);
    MOD.CODE_RFS = model.rfs;
    MOD.LIBELLE = model.label;
    add(MODELE);
    CRITMOD.clear();
    CRM.NO_MODELE = uint32_t(m);
    CRM.NO_CRITMOD = model.critmod;
    add(CRITMOD);
    for (uint8_t size = 1; size <= 4; ++size) {
      int64_t internal = std::stoll(EANZABO(model.critmod, size));
      EANART.clear();
      E_ART.EAN13.units = internal;
      E_ART.NO_CRITMOD = model.critmod;
      E_ART.TAILLE = size;
      add(EANART);
      int64_t code = internal;
      if (m % 3 != 0) {  // most articles also carry their supplier's code
        std::string twelve = "3" + FORMAT(int64_t(rnd.between(10000, 99999)) * 1000000 + model.critmod * 10 + size, "@n011");
        code = std::stoll(twelve + char('0' + ean13_check_digit(twelve)));
        E_ART.EAN13.units = code;
        add(EANART);
      }
      model.codes.push_back(code);
    }
    models.push_back(std::move(model));
  }

  std::vector<uint16_t> stores;
  for (int s = 0; s < o.stores && ok; ++s) {
    uint16_t code = uint16_t(10 + 7 * s);
    stores.push_back(code);
    MAGASIN.clear();
    MAG.CODE_MAG = code;
    MAG.NOM = cp("Zabo ") + cp(kCities[size_t(s) % kCities.size()]);
    MAG.VILLE = cp(kCities[size_t(s) % kCities.size()]);
    add(MAGASIN);
    uint32_t no_art = uint32_t(s) * 1000;
    for (const Model& m : models)
      for (uint8_t size = 1; size <= 4; ++size) {
        ARTICLE.clear();
        ART.CODE_MAG = code;
        ART.TAILLE = size;
        ART.NO_CRITMOD = m.critmod;
        ART.NO_ART = ++no_art;
        add(ARTICLE);
      }
  }

  for (int k = 0; k < 50 && ok; ++k) {
    MEMBRE.clear();
    MEM.NO_CLIENT = 5000 + k / 2;
    MEM.NO_MEMBRE = uint8_t(1 + k % 2);
    MEM.NOM = cp(kNames[size_t(k) % kNames.size()]);
    MEM.PRENOM = cp(kFirstNames[size_t(k * 7) % kFirstNames.size()]);
    MEM.NO_CARTE.units = 2900000000000LL + k * 1037;
    add(MEMBRE);
  }

  uint32_t no_ent = 0, no_debit = 0, no_detvte = 0;
  for (int32_t day = until - o.days + 1; day <= until && ok; ++day) {
    for (uint16_t store : stores) {
      ENTVTE.clear();
      EV.DATE_ENT = day;
      EV.CODE_MAG = store;
      EV.ETAT = rnd.chance(3) ? 1 : 2;
      EV.NO_ENT = ++no_ent;
      EV.LIBELLE = cp("Journée du ") + FORMAT(day, "@d6");
      add(ENTVTE);
      ++summary.days;
      int tills = rnd.between(1, 3);
      std::vector<int64_t> cash(size_t(tills) + 1, 0);
      std::vector<uint16_t> ticket_no(size_t(tills) + 1, 0);
      int64_t day_total = 0;
      int minutes = 9 * 60;
      for (int t = 0; t < o.tickets; ++t) {
        int till = rnd.between(1, tills);
        DEBIT.clear();
        DEB.NO_TICKET = ++ticket_no[size_t(till)];
        DEB.CAISSE = uint8_t(till);
        DEB.CODE_DEB = uint16_t(rnd.between(0, 2));
        DEB.NO_ENT = no_ent;
        DEB.NO_DEBIT = ++no_debit;
        DEB.MAJ = 2;
        DEB.LIB = "Ticket " + std::to_string(DEB.NO_TICKET);
        if (rnd.chance(20)) {
          int k = rnd.between(0, 49);
          DEB.NO_CLIENT = uint32_t(5000 + k / 2);
          DEB.NO_MEMBRE = uint8_t(1 + k % 2);
        }
        minutes = std::min(minutes + rnd.between(1, 8), 19 * 60 + 30);
        int64_t total = 0;
        int lines = rnd.between(1, 6);
        for (int l = 0; l < lines; ++l) {
          const Model& m = models[size_t(rnd.between(0, int(models.size()) - 1))];
          uint8_t size = uint8_t(rnd.between(1, 4));
          DETVTE.clear();
          DVT.CODE_MAG = store;
          DVT.CODE_VEND = uint16_t(rnd.between(1, 5));
          DVT.DATE_VTE = day;
          DVT.QTE = int16_t(rnd.chance(6) ? -1 : rnd.between(1, 3));
          DVT.PV.units = m.price;
          int64_t pvt = DVT.QTE * int64_t(m.price);
          if (rnd.chance(10)) pvt -= pvt / 10;  // a discount
          DVT.PVT.units = pvt;
          DVT.PA.units = m.price / 2;
          DVT.CODE_EAN.units = m.codes[size - 1];
          DVT.CODE_RFS = m.rfs;
          DVT.HEURE = *time_value(minutes / 60, minutes % 60, rnd.between(0, 59));
          DVT.MAJ = 2;
          DVT.TYPE = 0;
          DVT.LIB = m.label;
          DVT.NO_CRITMOD = m.critmod;
          DVT.TAILLE = size;
          DVT.NO_DEBIT = no_debit;
          DVT.NO_DETVTE = ++no_detvte;
          add(DETVTE);
          total += pvt;
          ++summary.lines;
        }
        // Payments less change equal the lines' total.
        if (total <= 0) {
          DEB.TYPE_REG1 = "ESP";
          DEB.MONTANT1.units = total;
          cash[size_t(till)] += total;
        } else {
          switch (rnd.between(0, 3)) {
            case 0: {  // cash, with change given
              int64_t paid = (total + 999) / 1000 * 1000;
              DEB.TYPE_REG1 = "ESP";
              DEB.MONTANT1.units = paid;
              DEB.RENDU.units = paid - total;
              cash[size_t(till)] += total;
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
              int64_t voucher = std::min<int64_t>(total, 1000);
              DEB.TYPE_REG1 = "BA";
              DEB.MONTANT1.units = voucher;
              DEB.TYPE_REG2 = "CB";
              DEB.MONTANT2.units = total - voucher;
              break;
            }
          }
        }
        add(DEBIT);
        day_total += total;
        ++summary.tickets;
      }
      for (int till = 1; till <= tills; ++till) {
        if (ticket_no[size_t(till)] == 0 || rnd.chance(10)) continue;  // some tills bank nothing
        BANK.clear();
        BAN.NO_ENT = int32_t(no_ent);
        BAN.CAISSE = uint8_t(till);
        BAN.MONTANT = double(cash[size_t(till)] + 2000) / 100.0;  // the float of the till included
        add(BANK);
      }
      OBJECTIF.clear();
      OBJ.DATE = day;
      OBJ.CODE_MAG = store;
      OBJ.REALISE = float(double(day_total) / 100.0);
      add(OBJECTIF);
    }
  }
  summary.stores = int(stores.size());
  if (ok) {
    if (!db->commit()) {
      ok = false;
      error = ERROR();
    }
  } else {
    db->rollback();
  }
  release_all();
  return ok;
}

}  // namespace app
