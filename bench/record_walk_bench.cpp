// Walks DETVTE in DVT:K_NO_DEB order through the record store, next by next, against a
// plain sqlite3_step loop over the same rows in the same process, and prints the ratio.
// Goal: the record-store walk costs at most 1.5 times the plain loop.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/base/error_state.h"
#include "host/store/record_store.h"
#include "host/store/records.h"

using namespace host;

int main(int argc, char** argv) {
  int64_t n = argc > 1 ? std::atoll(argv[1]) : 1000000;
  auto dir = std::filesystem::temp_directory_path() / ("zabo-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  DETVTE.open();
  DETVTE.stream();
  for (int64_t i = 0; i < n; ++i) {
    DETVTE.clear();
    DVT.NO_DEBIT = uint32_t((i * 7919) % (n / 3 + 1));  // tickets scattered through the file
    DVT.NO_DETVTE = uint32_t(i + 1);
    DVT.QTE = int16_t(1 + i % 3);
    DVT.PV.units = 1990;
    DVT.PVT.units = 1990 * DVT.QTE;
    DVT.CODE_EAN.units = 3612345678901 + i % 100;
    DVT.CODE_RFS = "CHA";
    DVT.LIB = "Derby 012";
    DETVTE.add();
  }
  DETVTE.flush();

  auto time = [](auto&& f) {
    auto start = std::chrono::steady_clock::now();
    int64_t rows = f();
    return std::pair{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), rows};
  };
  auto walk = [&] {
    int64_t rows = 0, sum = 0;
    DETVTE.set(DVT_K_NO_DEB);
    for (DETVTE.next(); ERRORCODE() == 0; DETVTE.next()) ++rows, sum += DVT.QTE;
    return rows + (sum < 0);
  };
  // The plain loop has a connection of its own to the same file.
  sqlite3* db = nullptr;
  sqlite3_open_v2("zabowin.db", &db, SQLITE_OPEN_READONLY, nullptr);
  auto plain = [&] {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rowid, CODE_MAG, CODE_VEND, DATE_VTE, QTE, PV, PVT, PA, CODE_EAN, CODE_RFS, HEURE, MAJ, "
                       "TYPE, LIB, NO_CRITMOD, TAILLE, NO_DEBIT, NO_DETVTE FROM DETVTE ORDER BY NO_DEBIT, rowid",
                       -1, &stmt, nullptr);
    int64_t rows = 0, sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < 18; ++c)
        if (c == 9 || c == 13)
          sum += sqlite3_column_bytes(stmt, c) + (sqlite3_column_text(stmt, c) != nullptr);
        else
          sum += sqlite3_column_int64(stmt, c);
      ++rows;
    }
    sqlite3_finalize(stmt);
    return rows + (sum < 0);
  };
  walk(), plain();  // warm the page cache
  auto [walk_s, walk_rows] = time(walk);
  auto [plain_s, plain_rows] = time(plain);
  std::printf("records: %lld (walk read %lld, plain loop %lld)\n", (long long)n, (long long)walk_rows,
              (long long)plain_rows);
  std::printf("record-store walk: %.3f s, plain sqlite3_step loop: %.3f s\n", walk_s, plain_s);
  std::printf("ratio: %.2f (goal: at most 1.50)\n", walk_s / plain_s);
  sqlite3_close(db);
  RecordStore::close();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return walk_rows == plain_rows ? 0 : 1;
}
