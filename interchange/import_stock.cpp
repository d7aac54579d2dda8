// CALCULSTOCK and MOINSTOCK, the stock counters the import keeps (ImportStock).
#include "interchange/import_stock.h"

#include <algorithm>
#include <limits>

#include "host/base/error_state.h"
#include "interchange/import_line.h"

namespace plugin {

using namespace host;

namespace {

// The article counters are uint16_t, so this is the upper bound MOINSTOCK clamps to when it
// subtracts a remembered move.
constexpr int64_t kCounterMax = std::numeric_limits<uint16_t>::max();

}  // namespace

// NO_ART is held by reference, so every article record created here advances the import's own
// next-number counter.
ImportStock::ImportStock(bool keep_stock, uint32_t& NO_ART, ReadCheck read_ok, WriteCheck written)
    : keep_stock_(keep_stock), NO_ART_(NO_ART), read_ok_(std::move(read_ok)), written_(std::move(written)) {}

// The article record of a line in the ARTICLE buffer, made when `create` and missing;
// nullptr when there is none.
ImportStock::Article* ImportStock::fetch(const DetvteRecord& line, bool create) {
  auto key = std::make_tuple(line.NO_CRITMOD, line.TAILLE, line.CODE_MAG);
  auto known = articles_.find(key);
  if (known != articles_.end()) {
    if (!known->second.stored && !known->second.changed && !create) return nullptr;
    return &known->second;
  }
  ARTICLE.clear();
  ART.NO_CRITMOD = line.NO_CRITMOD;
  ART.TAILLE = line.TAILLE;
  ART.CODE_MAG = line.CODE_MAG;
  // ERRORCODE after this read tells whether the record exists; a failed read_ok_ check yields
  // nullptr so the line is left uncounted.
  ARTICLE.get(ART_K_CRIT_MAG_TAI);
  bool stored = ERRORCODE() == 0;
  if (!read_ok_(ARTICLE)) return nullptr;
  if (!stored && !create) return nullptr;
  // A missing article gets a fresh record keyed by the line, and takes the current NO_ART before
  // the counter advances.
  if (!stored) {
    ARTICLE.clear();
    ART.NO_CRITMOD = line.NO_CRITMOD;
    ART.TAILLE = line.TAILLE;
    ART.CODE_MAG = line.CODE_MAG;
    ART.NO_ART = NO_ART_++;
  }
  // A record read from ARTICLE starts unchanged; a created one starts changed, so store_articles
  // adds it even if never counted.
  return &articles_.emplace(key, Article{ART, stored, !stored}).first->second;
}

// A line's quantity q moves the article's counters; returns what they really moved (a
// counter stops at 0 and at its limit).
ImportStock::Move ImportStock::count(Article& r, const DetvteRecord& line, int64_t q, int64_t pvt) {
  ArticleRecord& a = r.art;
  Move move{0, 0, true};
  uint16_t sold = stock_counter_moved(a.QTE_VENDUE, q);
  // The move is the counter's real change, not q. With QTE_VENDUE 3 and q = -5, a counter that
  // stops at 0 gives a move of -3.
  move.sold = int32_t(sold) - int32_t(a.QTE_VENDUE);
  a.QTE_VENDUE = sold;
  // The line is reduced when quantity times unit price differs from its total. With q 2, PV 10 and
  // pvt 18, QTE_REMISE moves too.
  if (q * line.PV.units != pvt) {
    uint16_t reduced = stock_counter_moved(a.QTE_REMISE, q);
    move.reduced = int32_t(reduced) - int32_t(a.QTE_REMISE);
    a.QTE_REMISE = reduced;
  }
  a.PTR_VTE = a.QTE_VENDUE;
  r.changed = true;
  // The ART buffer is left holding the updated record.
  ART = a;
  return move;
}

// What a counted line moved: in this run, or remembered in MOUVSTOCK.
ImportStock::Move ImportStock::move_of(uint32_t no_detvte) {
  // A move set in this run wins over MOUVSTOCK, including the empty Move{} left by forget or
  // CALCULSTOCK.
  if (auto known = moves_.find(no_detvte); known != moves_.end()) return known->second;
  MVS.NO_DETVTE = no_detvte;
  MOUVSTOCK.get(MVS_K_NO_DETVTE);
  if (ERRORCODE() == 0) return Move{MVS.QTE_VENDUE, MVS.QTE_REMISE, true};
  // Not found: the read is still checked, and counted false tells MOINSTOCK to give back the
  // line's full quantity.
  read_ok_(MOUVSTOCK);
  return Move{};
}

void ImportStock::CALCULSTOCK(DetvteRecord& line, bool known) {
  if (!keep_stock_) return;
  // A known line's old remembered move is marked for deletion unless this count replaces it below.
  if (known) moves_[line.NO_DETVTE] = Move{};
  // A line without criterion touches no article but is still marked counted.
  if (line.NO_CRITMOD == 0) {
    line.MAJ = 2;
    return;
  }
  Article* r = fetch(line, true);
  if (!r) return;
  if (r->art.DATE_DER_VTE < line.DATE_VTE) r->art.DATE_DER_VTE = line.DATE_VTE;
  Move move = count(*r, line, line.QTE, line.PVT.units);
  bool reduced = int64_t(line.QTE) * line.PV.units != line.PVT.units;
  // Only a partial move is remembered. With QTE 5 and a sold move of 3, the 3 is kept so giving
  // back returns 3, not 5.
  if (move.sold != line.QTE || move.reduced != (reduced ? line.QTE : 0)) moves_[line.NO_DETVTE] = move;
  line.MAJ = 2;
}

void ImportStock::MOINSTOCK(const DetvteRecord& line) {
  // Only counted lines that have a criterion give back, and no article is created for it.
  if (!keep_stock_ || line.NO_CRITMOD == 0 || line.MAJ != 2) return;
  Article* r = fetch(line, false);
  if (!r) return;
  Move move = move_of(line.NO_DETVTE);
  if (!move.counted) {
    count(*r, line, -int64_t(line.QTE), -line.PVT.units);
    return;
  }
  ArticleRecord& a = r->art;
  // The remembered move is subtracted exactly, clamped to 0..65535.
  a.QTE_VENDUE = static_cast<uint16_t>(std::clamp<int64_t>(int64_t(a.QTE_VENDUE) - move.sold, 0, kCounterMax));
  a.QTE_REMISE = static_cast<uint16_t>(std::clamp<int64_t>(int64_t(a.QTE_REMISE) - move.reduced, 0, kCounterMax));
  a.PTR_VTE = a.QTE_VENDUE;
  r->changed = true;
  ART = a;
}

bool ImportStock::store_articles() {
  for (auto& [key, r] : articles_) {
    // changed_ counts each changed record, even one skipped below.
    if (!r.changed) continue;
    ++changed_;
    if (r.stored) {
      ART.NO_ART = r.art.NO_ART;
      // A stored record is re-read by NO_ART before put; if it is gone, it is skipped with no
      // write check.
      ARTICLE.get(ART_K_NO_ART);
      if (!read_ok_(ARTICLE)) return false;
      if (ERRORCODE() != 0) continue;
      ART = r.art;
      ARTICLE.put();
    } else {
      ART = r.art;
      ARTICLE.add();
    }
    // A failed write check stops here and store skips the moves.
    if (!written_("Erreur article ")) return false;
  }
  return true;
}

void ImportStock::store_moves() {
  for (auto& [no_detvte, move] : moves_) {
    MVS.NO_DETVTE = no_detvte;
    MOUVSTOCK.get(MVS_K_NO_DETVTE);
    bool stored = ERRORCODE() == 0;
    if (!read_ok_(MOUVSTOCK)) return;
    // An uncounted move with no stored record has nothing to delete.
    if (!move.counted && !stored) continue;
    if (!move.counted) {
      MOUVSTOCK.del();
    } else {
      MVS = MouvstockRecord{no_detvte, move.sold, move.reduced};
      if (stored)
        MOUVSTOCK.put();
      else
        MOUVSTOCK.add();
    }
    if (!written_("Erreur mouvement de stock ")) return;
  }
}

int64_t ImportStock::store() {
  // Both maps are cleared even after a failure; changed_ is never reset, so it adds up over calls.
  if (store_articles()) store_moves();
  articles_.clear();
  moves_.clear();
  return changed_;
}

}  // namespace plugin
