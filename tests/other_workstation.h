// Another workstation on the current folder's head office, as a test needs one: its own
// connection to the records (SQLite's "zabowin.db", or the PostgreSQL server the head
// office names), which can hold the records for writing as an import elsewhere would,
// or run a statement of the engine's own SQL.
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>

#include <string>

#include "host/store/database_location.h"
#include "host/store/pg_store.h"

namespace testing_support {

class OtherWorkstation {
 public:
  // Connects to the head office of the current folder (or of `folder`).
  explicit OtherWorkstation(const std::string& folder = ".") : url_(host::database_url(folder)) {
    if (url_.empty()) {
      if (sqlite3_open((folder + "/zabowin.db").c_str(), &sqlite_) != SQLITE_OK) close();
      return;
    }
    pg_ = PQconnectdb(url_.c_str());
    std::string schema = host::per_folder_schema(folder);
    if (PQstatus(pg_) != CONNECTION_OK || (!schema.empty() && !exec("SET search_path TO " + schema))) close();
  }
  ~OtherWorkstation() { close(); }
  OtherWorkstation(const OtherWorkstation&) = delete;
  OtherWorkstation& operator=(const OtherWorkstation&) = delete;

  bool connected() const { return sqlite_ || pg_; }
  // The rows the last PostgreSQL statement returned.
  int rows() const { return rows_; }
  bool on_postgresql() const { return !url_.empty(); }

  // Takes the head office's write lock and keeps it until release().
  bool hold_for_writing() {
    if (on_postgresql())
      return exec("BEGIN; SELECT pg_advisory_xact_lock(" + std::to_string(host::kWriteLockClass) +
                  ", hashtext(current_schema()))");
    return exec("BEGIN IMMEDIATE");
  }
  void release() { exec("ROLLBACK"); }
  // True while another connection holds the write lock (tried without waiting).
  bool sees_a_writer() {
    bool free = on_postgresql() ? exec("BEGIN; SELECT 1 WHERE pg_try_advisory_xact_lock(" +
                                       std::to_string(host::kWriteLockClass) + ", hashtext(current_schema()))") &&
                                      rows_ == 1
                                : exec("BEGIN IMMEDIATE");
    release();
    return !free;
  }

  // Runs statements of the engine's own SQL.
  bool exec(const std::string& sql) {
    if (sqlite_) return sqlite3_exec(sqlite_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!pg_) return false;
    PGresult* res = PQexec(pg_, sql.c_str());
    ExecStatusType status = PQresultStatus(res);
    rows_ = PQntuples(res);
    PQclear(res);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }

 private:
  void close() {
    if (sqlite_) sqlite3_close(sqlite_);
    if (pg_) PQfinish(pg_);
    sqlite_ = nullptr;
    pg_ = nullptr;
  }

  std::string url_;
  sqlite3* sqlite_ = nullptr;
  PGconn* pg_ = nullptr;
  int rows_ = 0;  // rows the last PostgreSQL statement returned
};

// True when the suite runs against a PostgreSQL server (ZABOWIN_DB set).
inline bool on_postgresql() { return !host::database_url().empty(); }

}  // namespace testing_support
