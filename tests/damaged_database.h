// A failing disk under the records: a leaf page in the middle of a table of zabowin.db
// damaged so that reading it fails with "database disk image is malformed". SQLite's
// file only; a server's disk is the server's to check.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "host/store/record_file.h"
#include "host/store/record_store.h"

namespace testing_support {

// Damages a leaf page in the middle of `table` of zabowin.db in the current folder: the
// page's type byte no longer names a page kind. The table must span at least three leaf
// pages. This process's record files and connection are closed first (the last
// connection checkpoints: every page is then in zabowin.db).
inline void damage_middle_of(const char* table) {
  for (host::RecordFile* f : host::RecordFile::all()) f->close();
  host::RecordStore::close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open("zabowin.db", &db), SQLITE_OK);
  std::vector<int64_t> pages;
  sqlite3_stmt* stmt = nullptr;
  std::string sql = std::string("SELECT pageno FROM dbstat WHERE name = '") + table + "' AND pagetype = 'leaf'";
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (sqlite3_step(stmt) == SQLITE_ROW) pages.push_back(sqlite3_column_int64(stmt, 0));
  sqlite3_finalize(stmt);
  int64_t page_size = 0;
  sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr);
  if (sqlite3_step(stmt) == SQLITE_ROW) page_size = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  ASSERT_GE(pages.size(), 3u) << table << " must span several pages";
  std::fstream file("zabowin.db", std::ios::in | std::ios::out | std::ios::binary);
  file.seekp((pages[pages.size() / 2] - 1) * page_size);
  file.put('\x01');
}

}  // namespace testing_support
