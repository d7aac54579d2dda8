// One connection to the PostgreSQL server of a head office: statements prepared once
// and run with text parameters, rows sent by COPY whose outcome is taken before the
// connection's next statement, and the server's errors turned into the host's error
// state (its codes, its words decoded from UTF-8, on one line).
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "host/store/pg_values.h"

namespace host {

class PgConnection {
 public:
  explicit PgConnection(PGconn* conn) : conn_(conn) {}
  ~PgConnection() { PQfinish(conn_); }  // an open transaction ends with it, taken back
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  PGconn* get() const { return conn_; }

  // Runs SQL text without parameters; false (the error state set) on failure.
  bool exec(const std::string& sql);
  // Runs a statement prepared once per connection; nothing (the error state set) on
  // failure.
  Result run(const std::string& sql, const Params& params);
  // Runs a statement once, unprepared (its text changes with its number of rows).
  Result run_once(const std::string& sql, const Params& params);
  // Sends `data` (COPY's text format) with `copy_sql` (COPY ... FROM STDIN). The server
  // stores the rows while the caller goes on: the outcome is taken by settle(), which
  // every next use of the connection begins with. False (the error state set) when the
  // rows could not be sent.
  bool copy_in(const std::string& copy_sql, const std::string& data);
  // Takes the outcome of the last COPY sent, if still due; false (the error state set)
  // when the server refused its rows.
  bool settle();

  // Takes in what the server sent while the connection was idle: true when the session
  // ended or its socket closed.
  bool lost();
  bool bad() const { return PQstatus(conn_) == CONNECTION_BAD; }
  // True when no transaction is open on the server.
  bool idle() const { return PQtransactionStatus(conn_) == PQTRANS_IDLE; }

 private:
  // True for a result that worked; sets the error state from it otherwise.
  bool ok(const Result& res);
  void set_error_from(const PGresult* res);

  PGconn* conn_;
  bool copy_pending_ = false;                              // a COPY was sent, its outcome not taken yet
  std::unordered_map<std::string, std::string> prepared_;  // SQL → statement name
};

// Connects to `url` with the program's time-outs and settings, in the head office's
// schema; nothing (the error state set, no password in it) when it cannot.
std::unique_ptr<PgConnection> connect_to_server(const std::string& url);

}  // namespace host
