#include "host/library/sales_update.h"

#include <algorithm>

#include "host/store/database.h"
#include "host/store/records.h"

namespace host {
namespace {

// Runs one statement with integer parameters; false on an error.
bool run(Database& db, const char* sql, std::initializer_list<int64_t> params) {
  sqlite3_stmt* stmt = db.statement(sql);
  if (!stmt) return false;
  int i = 0;
  for (int64_t p : params) sqlite3_bind_int64(stmt, ++i, p);
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

}  // namespace

int32_t P_MJ_VTE(int32_t DATEMIN, int32_t DATEMAX, int16_t MAGMIN, int16_t MAGMAX, uint8_t, uint8_t, uint8_t) {
  Database* db = Database::get();
  if (!db) return -1;
  for (RecordFile* f : {&ENTVTE, &DEBIT, &DETVTE, &ARTICLE})
    if (!f->create_storage()) return -1;
  // A transaction of its own (through the database, so that a dry run takes it back too).
  bool own_transaction = sqlite3_get_autocommit(db->handle()) != 0;
  if (own_transaction && !db->begin_transaction(kBusyTimeoutMs / 1000)) return -1;

  sqlite3_stmt* lines = db->statement(
      "SELECT l.rowid, l.NO_CRITMOD, e.CODE_MAG, l.TAILLE, l.QTE, l.PV, l.PVT, l.DATE_VTE "
      "FROM ENTVTE e JOIN DEBIT d ON d.NO_ENT = e.NO_ENT JOIN DETVTE l ON l.NO_DEBIT = d.NO_DEBIT "
      "WHERE e.DATE_ENT BETWEEN ?1 AND ?2 AND e.CODE_MAG BETWEEN ?3 AND ?4 "
      "AND l.MAJ <> 2 AND l.TYPE = 0 AND l.NO_CRITMOD <> 0 ORDER BY l.rowid");
  if (!lines) return -1;
  sqlite3_bind_int64(lines, 1, DATEMIN);
  sqlite3_bind_int64(lines, 2, DATEMAX);
  sqlite3_bind_int64(lines, 3, uint16_t(MAGMIN));
  sqlite3_bind_int64(lines, 4, uint16_t(MAGMAX));
  struct Line {
    int64_t rowid, critmod, store, size, qty, pv, pvt, date;
  };
  std::vector<Line> todo;
  while (sqlite3_step(lines) == SQLITE_ROW) {
    Line l;
    int64_t* v = &l.rowid;
    for (int c = 0; c < 8; ++c) v[c] = sqlite3_column_int64(lines, c);
    todo.push_back(l);
  }
  sqlite3_reset(lines);

  bool ok = true;
  for (const Line& l : todo) {
    ok = ok && run(*db,
                   "INSERT INTO ARTICLE (CODE_MAG, TAILLE, NO_CRITMOD, NO_ART) "
                   "SELECT ?1, ?2, ?3, coalesce((SELECT max(NO_ART) FROM ARTICLE), 0) + 1 "
                   "WHERE NOT EXISTS (SELECT 1 FROM ARTICLE WHERE NO_CRITMOD = ?3 AND CODE_MAG = ?1 AND TAILLE = ?2)",
                   {l.store, l.size, l.critmod});
    int64_t discounted = l.pvt != l.qty * l.pv ? l.qty : 0;
    ok = ok && run(*db,
                   "UPDATE ARTICLE SET QTE_VENDUE = max(0, min(65535, QTE_VENDUE + ?4)), "
                   "QTE_REMISE = max(0, min(65535, QTE_REMISE + ?5)), DATE_DER_VTE = max(DATE_DER_VTE, ?6) "
                   "WHERE rowid = (SELECT min(rowid) FROM ARTICLE WHERE NO_CRITMOD = ?3 AND CODE_MAG = ?1 AND TAILLE = ?2)",
                   {l.store, l.size, l.critmod, l.qty, discounted, l.date});
    ok = ok && run(*db, "UPDATE DETVTE SET MAJ = 2 WHERE rowid = ?1", {l.rowid});
  }
  ok = ok && run(*db, "UPDATE ENTVTE SET ETAT = 2 WHERE DATE_ENT BETWEEN ?1 AND ?2 AND CODE_MAG BETWEEN ?3 AND ?4",
                 {DATEMIN, DATEMAX, uint16_t(MAGMIN), uint16_t(MAGMAX)});
  if (own_transaction) ok = (ok ? db->commit() : db->rollback()) && ok;
  db->touch_all();
  return ok ? int32_t(todo.size()) : -1;
}

}  // namespace host
