// The accounting export and the export states on a demo head office, against the
// sqlite3 command-line tool producing the same rows.
//
//   build/accounting_export_bench [STORES DAYS TICKETS]      (default 20 90 120)
//
// 1. export: every sales day written by EXPORTVTE into one file;
// 2. sqlite3: the same days, tickets, lines, members, bar codes and bankings, joined, in
//    the same order, written by `sqlite3` into a file;
// 3. status: the export window's list with the state of every day (all exported), on a
//    list tall enough to show them all.
// Goals: export at most 2 times sqlite3; status at most the export's own time.
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_office.h"
#include "export_compta/checksum.h"
#include "export_compta/export_process.h"
#include "host/base/dates.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/store/record_store.h"
#include "host/store/records.h"
#include "host/window/headless.h"
#include "plugin/procedures.h"

using namespace host;

namespace {

constexpr const char* kJoin = R"(.mode list
.separator ;
SELECT e.CODE_MAG, e.DATE_ENT, d.CAISSE, d.NO_TICKET, d.RENDU, d.TYPE_REG1, d.MONTANT1, d.TYPE_REG2, d.MONTANT2,
       d.TYPE_REG3, d.MONTANT3, d.TYPE_REG4, d.MONTANT4, m.NO_CARTE, m.NOM, m.PRENOM,
       v.QTE, v.PV, v.PVT, v.CODE_RFS, v.HEURE, ea.NO_CRITMOD, ea.TAILLE,
       EXISTS (SELECT 1 FROM ARTICLE a WHERE a.NO_CRITMOD = ea.NO_CRITMOD AND a.TAILLE = ea.TAILLE),
       (SELECT min(x.EAN13) FROM EANART x
         WHERE x.NO_CRITMOD = ea.NO_CRITMOD AND x.TAILLE = ea.TAILLE AND x.EAN13 <> v.CODE_EAN),
       b.MONTANT
FROM ENTVTE e
JOIN DEBIT d ON d.NO_ENT = e.NO_ENT
LEFT JOIN MEMBRE m ON m.NO_CLIENT = d.NO_CLIENT AND m.NO_MEMBRE = d.NO_MEMBRE AND d.NO_CLIENT <> 0
LEFT JOIN DETVTE v ON v.NO_DEBIT = d.NO_DEBIT
LEFT JOIN EANART ea ON ea.EAN13 = v.CODE_EAN
LEFT JOIN BANK b ON b.NO_ENT = e.NO_ENT AND b.CAISSE = d.CAISSE
WHERE e.ETAT = 2
ORDER BY e.CODE_MAG, e.DATE_ENT, d.CAISSE, d.NO_TICKET, v.NO_DETVTE;
)";

}  // namespace

int main(int argc, char** argv) {
  bench::BenchOffice office(argc, argv, "zabo-export-bench");
  if (!office.fill()) return 1;
  install_headless().set_list_height(0);
  LOGBOTNAMEFILE();

  // Each measure starts on a fresh database connection, after the sqlite3 tool has
  // brought the file into the system's cache.
  RecordStore::close();
  // The same rows through the sqlite3 tool.
  double sqlite_s = bench::BenchOffice::sqlite3_tool(kJoin, "rows.txt");
  if (sqlite_s < 0) return 1;

  // The export, with the files open as the window opens them.
  double export_s = bench::seconds([] {
    for (RecordFile* f : {&ARTICLE, &BANK, &DEBIT, &DETVTE, &EANART, &ENTVTE, &MAGASIN, &MEMBRE}) use_file(*f);
    CheckOpen(CONTROLEXPORT, 1);
    uint8_t tmag[1000] = {}, failed = 0;
    plugin::EXPORTVTE(INT32_MIN, INT32_MAX, tmag, 0, 0, "export.csv", failed, 1);
    for (RecordFile* f : {&ARTICLE, &BANK, &DEBIT, &DETVTE, &EANART, &ENTVTE, &MAGASIN, &MEMBRE}) release_file(*f);
    CONTROLEXPORT.close();
  });
  RecordStore::close();

  // The state of every day, through the export window.
  double status_s = bench::seconds([] { plugin::EXPORTVTEW(); });
  auto rows = headless()->list_rows("exportvteW", "LIST");
  int unchanged = 0;
  for (const ListRow& r : rows) unchanged += r[0].icon == 3;

  std::printf("export: %.2f s (%lld bytes), sqlite3: %.2f s (%lld bytes), status: %.2f s (%d of %zu days unchanged)\n",
              export_s, (long long)std::filesystem::file_size("export.csv"), sqlite_s,
              (long long)std::filesystem::file_size("rows.txt"), status_s, unchanged, rows.size());
  std::printf("export / sqlite3: %.2f (goal: at most 2.00)\n", export_s / sqlite_s);
  std::printf("status / export: %.2f (goal: at most 1.00)\n", status_s / export_s);
  return 0;
}
