// P_MJ_VTE, the host's sales update (SalesUpdate).
#include "host/library/sales_update.h"

#include <algorithm>
#include <vector>

#include "host/base/error_state.h"
#include "host/library/data_library.h"
#include "host/store/record_store.h"
#include "host/store/records.h"

namespace host {
namespace {

// A detail line to count, as the walk of its day found it.
struct UncountedLine {
  Position position;  // of the DETVTE record
  uint32_t critmod;
  uint16_t store;
  uint8_t size;
  int64_t qty, pv, pvt;
  int32_t date;
};

// The update's run over the record files. The callers' record buffers are kept: the
// update works on copies and puts them back at its end.
class SalesUpdate {
 public:
  SalesUpdate(int32_t first_day, int32_t last_day, uint16_t first_store, uint16_t last_store)
      : first_day_(first_day), last_day_(last_day), first_store_(first_store), last_store_(last_store) {}
  int32_t run();

 private:
  bool collect();
  bool collect_day();
  bool count_line(const UncountedLine& line);
  bool fetch_article(const UncountedLine& line);
  bool mark_days();

  const int32_t first_day_, last_day_;
  const uint16_t first_store_, last_store_;
  std::vector<UncountedLine> lines_;
  std::vector<Position> days_;
};

uint16_t clamped(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }

int32_t SalesUpdate::run() {
  RecordStore* store = RecordStore::get();
  if (!store) return -1;
  // A transaction of its own (through the store, so that a dry run takes it back too).
  bool own_transaction = !store->grouping();
  if (own_transaction && !store->begin_transaction(kBusyTimeoutMs / 1000)) return -1;
  bool ok = collect();
  // The lines in the order they were added.
  std::stable_sort(lines_.begin(), lines_.end(),
                   [](const UncountedLine& a, const UncountedLine& b) { return a.position.rowid < b.position.rowid; });
  for (const UncountedLine& line : lines_) ok = ok && count_line(line);
  ok = ok && mark_days();
  if (own_transaction) ok = (ok ? store->commit() : store->rollback()) && ok;
  return ok ? int32_t(lines_.size()) : -1;
}

// The days of the range by store then date, and their lines not yet counted.
bool SalesUpdate::collect() {
  ENTVTE.clear();
  EV.CODE_MAG = first_store_;
  EV.DATE_ENT = first_day_;
  ENTVTE.set_from(EV_K_MAG_DATE);
  for (ENTVTE.next(); ERRORCODE() == 0 && EV.CODE_MAG <= last_store_; ENTVTE.next()) {
    if (EV.DATE_ENT < first_day_ || EV.DATE_ENT > last_day_) continue;
    days_.push_back(ENTVTE.position(EV_K_MAG_DATE));
    if (!collect_day()) return false;
  }
  return !is_read_failure(ERRORCODE());
}

bool SalesUpdate::collect_day() {
  const uint32_t no_ent = EV.NO_ENT;
  DEBIT.clear();
  DEB.NO_ENT = no_ent;
  DEBIT.set_from(DEB_K_ENT_CAI_DEB);
  for (DEBIT.next(); ERRORCODE() == 0 && DEB.NO_ENT == no_ent; DEBIT.next()) {
    DVT.NO_DEBIT = DEB.NO_DEBIT;
    DETVTE.set_from(DVT_K_NO_DEB);
    for (DETVTE.next(); ERRORCODE() == 0 && DVT.NO_DEBIT == DEB.NO_DEBIT; DETVTE.next())
      if (DVT.MAJ != 2 && DVT.TYPE == 0 && DVT.NO_CRITMOD != 0)
        lines_.push_back({DETVTE.position(DVT_K_NO_DEB), DVT.NO_CRITMOD, EV.CODE_MAG, DVT.TAILLE, DVT.QTE, DVT.PV.units,
                          DVT.PVT.units, DVT.DATE_VTE});
    if (is_read_failure(ERRORCODE())) return false;
  }
  return !is_read_failure(ERRORCODE());
}

// The line added to its article's counters (a discounted line to the discounts too),
// then marked counted.
bool SalesUpdate::count_line(const UncountedLine& l) {
  if (!fetch_article(l)) return false;
  ART.QTE_VENDUE = clamped(int64_t(ART.QTE_VENDUE) + l.qty);
  if (l.pvt != l.qty * l.pv) ART.QTE_REMISE = clamped(int64_t(ART.QTE_REMISE) + l.qty);
  ART.DATE_DER_VTE = std::max(ART.DATE_DER_VTE, l.date);
  ARTICLE.put();
  if (ERRORCODE() != 0) return false;
  DETVTE.reget(l.position);
  if (ERRORCODE() != 0) return false;
  DVT.MAJ = 2;
  DETVTE.put();
  return ERRORCODE() == 0;
}

// The article of the line's criterion, store and size, made (with the next article
// number) when missing.
bool SalesUpdate::fetch_article(const UncountedLine& l) {
  ARTICLE.clear();
  ART.NO_CRITMOD = l.critmod;
  ART.CODE_MAG = l.store;
  ART.TAILLE = l.size;
  ARTICLE.get(ART_K_CRIT_MAG_TAI);
  if (ERRORCODE() == 0) return true;
  if (ERRORCODE() != kRecordNotFound) return false;
  ARTICLE.set(ART_K_NO_ART);
  ARTICLE.previous();
  uint32_t last = ERRORCODE() == 0 ? ART.NO_ART : 0;
  if (is_read_failure(ERRORCODE())) return false;
  ARTICLE.clear();
  ART.NO_CRITMOD = l.critmod;
  ART.CODE_MAG = l.store;
  ART.TAILLE = l.size;
  ART.NO_ART = last + 1;
  ARTICLE.add();
  return ERRORCODE() == 0;
}

// The days of the range are complete.
bool SalesUpdate::mark_days() {
  for (const Position& day : days_) {
    ENTVTE.reget(day);
    if (ERRORCODE() != 0) return false;
    EV.ETAT = 2;
    ENTVTE.put();
    if (ERRORCODE() != 0) return false;
  }
  return true;
}

}  // namespace

int32_t P_MJ_VTE(int32_t DATEMIN, int32_t DATEMAX, int16_t MAGMIN, int16_t MAGMAX, uint8_t, uint8_t, uint8_t) {
  const EntvteRecord ev = EV;
  const DebitRecord deb = DEB;
  const DetvteRecord dvt = DVT;
  const ArticleRecord art = ART;
  FilesInUse files({&ENTVTE, &DEBIT, &DETVTE, &ARTICLE});
  int32_t counted = SalesUpdate(DATEMIN, DATEMAX, uint16_t(MAGMIN), uint16_t(MAGMAX)).run();
  // A failure's reason outlives the closing of the files.
  const int code = ERRORCODE();
  const std::string reason = ERROR();
  files.release();
  if (counted < 0) set_error(code, reason);
  EV = ev, DEB = deb, DVT = dvt, ART = art;
  return counted;
}

}  // namespace host
