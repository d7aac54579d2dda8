// The DXR export of every store and day of a demo head office, against the sqlite3
// command-line tool producing the same rows.
//
//   build/dxr_export_bench [STORES DAYS TICKETS]      (default 20 90 120)
//
// 1. sqlite3: the days, tickets, detail lines, stores and members, joined, in the
//    export's order (store by store, most recent day first), written into a file;
// 2. export: EXPORTVENTESPORT2000 for every store, every day, one file per store.
// Goal: export at most 2 times sqlite3.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_office.h"
#include "host/base/error_state.h"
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
SELECT e.DATE_ENT, e.CODE_MAG, s.NOM, s.VILLE, d.CAISSE, d.NO_TICKET, m.NO_CARTE,
       d.MONTANT1 + d.MONTANT2 + d.MONTANT3 + d.MONTANT4 - d.RENDU, v.NO_DETVTE, v.HEURE
FROM ENTVTE e
JOIN MAGASIN s ON s.CODE_MAG = e.CODE_MAG
JOIN DEBIT d ON d.NO_ENT = e.NO_ENT
LEFT JOIN MEMBRE m ON m.NO_CLIENT = d.NO_CLIENT AND m.NO_MEMBRE = d.NO_MEMBRE
LEFT JOIN DETVTE v ON v.NO_DEBIT = d.NO_DEBIT
ORDER BY e.CODE_MAG, e.DATE_ENT DESC, d.CAISSE, d.NO_TICKET, v.NO_DETVTE;
)";

}  // namespace

int main(int argc, char** argv) {
  bench::BenchOffice office(argc, argv, "zabo-dxr-bench");
  if (!office.fill()) return 1;
  install_headless();
  LOGBOTNAMEFILE();

  // The stores, each mapped to its own code.
  std::vector<int32_t> stores;
  std::string mapping = bench::BenchOffice::stores_mapped_to_themselves(stores);
  RecordStore::close();

  double sqlite_s = bench::BenchOffice::sqlite3_tool(kJoin, "rows.txt");
  if (sqlite_s < 0) return 1;

  std::filesystem::create_directory("out");
  uint8_t failed = 0;
  double export_s = bench::seconds([&] {
    for (int32_t store : stores)
      plugin::EXPORTVENTESPORT2000(office.options().until, office.options().days, store, failed, "out", mapping,
                                   "BENCH", "S2K");
  });
  int64_t bytes = 0;
  size_t files = 0;
  for (const auto& f : std::filesystem::directory_iterator("out")) bytes += int64_t(f.file_size()), ++files;

  std::printf("export: %.2f s (%lld bytes in %zu files%s), sqlite3: %.2f s (%lld bytes)\n", export_s, (long long)bytes,
              files, failed ? ", WITH ERRORS" : "", sqlite_s, (long long)std::filesystem::file_size("rows.txt"));
  std::printf("export / sqlite3: %.2f (goal: at most 2.00)\n", export_s / sqlite_s);
  return failed ? 1 : 0;
}
