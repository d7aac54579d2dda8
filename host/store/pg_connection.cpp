#include "host/store/pg_connection.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/store/database_location.h"
#include "host/store/pg_store.h"

namespace host {

void PgConnection::set_error_from(const PGresult* res) {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  std::string sqlstate = state ? state : "";
  int code = kFileSystemError;
  if (sqlstate == "23505")
    code = kDuplicateKey;
  else if (sqlstate == "55P03" || sqlstate == "40001" || sqlstate == "40P01")
    code = kFileLocked;  // a lock time-out, or a write that another process's made stale
  else if (sqlstate == "42501" || sqlstate == "25006")
    code = kAccessDenied;
  // The server's words come in UTF-8 (the connection's encoding); the error state is a
  // host text.
  std::string text = from_utf8_lossy(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // A wait for a lock that ran out (lock_timeout): said plainly, on one line.
  const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (sqlstate == "55P03" && primary && std::strstr(primary, "lock timeout"))
    text = from_utf8_lossy(primary) + " (another session held a lock for longer than the time-out)";
  set_error(code, code == kDuplicateKey ? standard_error_text(code) : text);
}

bool PgConnection::lost() {
  // Takes in what the server sent while the connection was idle: a session ended by the
  // server says so, and a closed socket marks the connection bad.
  if (!copy_pending_) PQconsumeInput(conn_);
  return PQstatus(conn_) == CONNECTION_BAD;
}

bool PgConnection::ok(const Result& res) {
  ExecStatusType status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
  set_error_from(res.get());
  return false;
}

bool PgConnection::settle() {
  if (!copy_pending_) return true;
  copy_pending_ = false;
  Result res(PQgetResult(conn_));
  while (PGresult* more = PQgetResult(conn_)) PQclear(more);
  return ok(res);
}

bool PgConnection::exec(const std::string& sql) {
  if (!settle()) return false;
  Result res(PQexec(conn_, sql.c_str()));
  if (!ok(res)) return false;
  clear_error();
  return true;
}

Result PgConnection::run(const std::string& sql, const Params& params) {
  if (!settle()) return nullptr;
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    std::string name = "s" + std::to_string(prepared_.size());
    Result made(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
    if (!ok(made)) return nullptr;
    it = prepared_.emplace(sql, name).first;
  }
  std::vector<const char*> values = params.pointers();
  Result res(PQexecPrepared(conn_, it->second.c_str(), params.size(), values.data(), nullptr, nullptr, 0));
  if (!ok(res)) return nullptr;
  return res;
}

Result PgConnection::run_once(const std::string& sql, const Params& params) {
  if (!settle()) return nullptr;
  std::vector<const char*> values = params.pointers();
  Result res(PQexecParams(conn_, sql.c_str(), params.size(), nullptr, values.data(), nullptr, nullptr, 0));
  if (!ok(res)) return nullptr;
  return res;
}

bool PgConnection::copy_in(const std::string& copy_sql, const std::string& data) {
  if (!settle()) return false;
  Result began(PQexec(conn_, copy_sql.c_str()));
  if (!began || PQresultStatus(began.get()) != PGRES_COPY_IN) return ok(began);
  bool sent = PQputCopyData(conn_, data.data(), int(data.size())) == 1 && PQputCopyEnd(conn_, nullptr) == 1;
  copy_pending_ = true;
  if (sent) return true;
  settle();
  set_error_from(nullptr);
  return false;
}

namespace {

bool choose_schema(PgConnection& connection) {
  std::string schema = per_folder_schema();
  if (schema.empty()) return true;
  // Two processes starting in a new folder at once make the schema once.
  return connection.exec("BEGIN; SELECT pg_advisory_xact_lock(" + std::to_string(kWriteLockClass) +
                         ", 0); CREATE SCHEMA IF NOT EXISTS " + schema + "; COMMIT; SET search_path TO " + schema);
}

// Seconds of a wait: the standard one, or ZABOWIN_DB_TIMEOUT's (the tests' knob).
int wait_seconds(int standard) {
  const char* knob = std::getenv("ZABOWIN_DB_TIMEOUT");
  int seconds = knob ? std::atoi(knob) : 0;
  return seconds > 0 ? seconds : standard;
}

// Connects with a time-out: 10 seconds, unless PGCONNECT_TIMEOUT or the URL itself says
// (the URL's settings come after ours, so they hold). The connection speaks UTF-8 from its
// first message, and names itself "zabowin" to the server's administrator unless told.
PGconn* connect(const std::string& url) {
  std::string timeout = std::to_string(wait_seconds(10));
  const char* env_timeout = std::getenv("PGCONNECT_TIMEOUT");
  std::vector<const char*> keywords, values;
  if (!env_timeout || !*env_timeout) keywords.push_back("connect_timeout"), values.push_back(timeout.c_str());
  keywords.push_back("fallback_application_name"), values.push_back("zabowin");
  keywords.push_back("dbname"), values.push_back(url.c_str());
  keywords.push_back("client_encoding"), values.push_back("UTF8");
  keywords.push_back(nullptr), values.push_back(nullptr);
  return PQconnectdbParams(keywords.data(), values.data(), 1);
}

// A statement waits at most 15 seconds for a lock (a table an administrator locked),
// unless the URL's options, PGOPTIONS, the role, the database or the server set a wait of
// their own. The host's transactions set theirs for the write lock (SET LOCAL).
std::string lock_timeout_sql() {
  return "SELECT set_config('lock_timeout', '" + std::to_string(wait_seconds(15)) +
         "s', false) WHERE current_setting('lock_timeout') IN ('0', '0ms')";
}

}  // namespace

std::unique_ptr<PgConnection> connect_to_server(const std::string& url) {
  // libpq's own reason would quote the part it cannot read, a password perhaps.
  if (std::string why = unreadable_url_reason(url); !why.empty()) {
    set_error(kAccessDenied, "Cannot connect to the database server: " + shown_url(url) +
                                 " is not a connection URL: " + from_utf8_lossy(why));
    return nullptr;
  }
  PGconn* conn = connect(url);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    std::string why = conn ? from_utf8_lossy(PQerrorMessage(conn)) : "out of memory";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    PQfinish(conn);
    set_error(kAccessDenied, "Cannot connect to the database server: " + why);
    return nullptr;
  }
  auto connection = std::make_unique<PgConnection>(conn);
  if (!connection->exec("SET client_min_messages = warning; " + lock_timeout_sql()) || !choose_schema(*connection)) {
    std::string why = ERROR();
    set_error(kFileSystemError, "Cannot open the head office on the database server: " + why);
    return nullptr;
  }
  return connection;
}

}  // namespace host
