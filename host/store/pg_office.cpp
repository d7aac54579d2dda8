#include "host/store/pg_office.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/store/database_location.h"
#include "host/store/pg_store.h"

namespace host {
namespace {

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The sales tables every head office has had since its first version: a database without
// them holds none.
constexpr const char* kOfficeTables[] = {"ENTVTE", "DEBIT", "DETVTE", "CONTROLE"};

// The statement's result, or nothing with the server's reason (UTF-8) in the error state.
Result run(PGconn* conn, const std::string& sql, const char* parameter = nullptr) {
  // Several statements go as one text; a parameter needs a statement alone.
  Result res(parameter ? PQexecParams(conn, sql.c_str(), 1, nullptr, &parameter, nullptr, nullptr, 0)
                       : PQexec(conn, sql.c_str()));
  ExecStatusType status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return res;
  const char* primary = res ? PQresultErrorField(res.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const char* state = res ? PQresultErrorField(res.get(), PG_DIAG_SQLSTATE) : nullptr;
  std::string why = from_utf8_lossy(primary ? primary : PQerrorMessage(conn));
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  set_error(state && std::string(state) == "55P03" ? kFileLocked : kFileSystemError, why);
  return nullptr;
}

std::string current_folder_text() {
  char path[PATH_MAX];
  return ::getcwd(path, sizeof path) ? from_utf8_lossy(path) : std::string(".");
}

// The columns of the head office's tables (and of the version's table) in the schema.
bool read_columns(PGconn* conn, const std::vector<const FileSchema*>& office,
                  std::map<std::string, std::set<std::string>>& columns) {
  std::string names = "{zabowin_version";
  for (const FileSchema* schema : office) names += std::string(",") + schema->storage;
  names += "}";
  Result res = run(conn,
                   "SELECT c.relname::text, a.attname::text FROM pg_class c "
                   "JOIN pg_namespace n ON n.oid = c.relnamespace "
                   "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                   "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') "
                   "AND c.relname::text = ANY($1::text[])",
                   names.c_str());
  if (!res) return false;
  for (int r = 0; r < PQntuples(res.get()); ++r)
    columns[PQgetvalue(res.get(), r, 0)].insert(PQgetvalue(res.get(), r, 1));
  return true;
}

// True, the error set, when the table of a host file lacks some of the file's columns.
bool lacks_columns(const FileSchema& schema, const std::set<std::string>& columns, const std::string& where) {
  std::string lacking = columns.count("rowid") ? "" : "rowid";
  for (const FieldDef& f : schema.fields)
    if (!columns.count(f.name)) lacking += (lacking.empty() ? "" : ", ") + std::string(f.name);
  if (lacking.empty()) return false;
  set_error(kFileSystemError, std::string("The table ") + schema.storage + " of " + where + " lacks the column" +
                                  (lacking.find(',') == std::string::npos ? " " : "s ") + lacking + " of the file " +
                                  schema.name + ": it was changed outside zabowin");
  return true;
}

// The version recorded; 0 for none.
bool read_version(PGconn* conn, int& version) {
  Result res = run(conn, "SELECT max(version) FROM zabowin_version");
  if (!res) return false;
  version = PQgetisnull(res.get(), 0, 0) ? 0 : std::atoi(PQgetvalue(res.get(), 0, 0));
  return true;
}

}  // namespace

bool check_pg_office(PGconn* conn, const std::string& url, const std::vector<const FileSchema*>& office) {
  std::map<std::string, std::set<std::string>> columns;
  if (!read_columns(conn, office, columns)) return false;
  std::string where = "the database " + shown_url(url), missing;
  for (const char* table : kOfficeTables)
    if (!columns.count(table)) missing += (missing.empty() ? "" : ", ") + std::string(table);
  if (!missing.empty()) {
    set_error(kFileNotFound, where + " holds no head office (no table " + missing + "): zabowin -C " +
                                 current_folder_text() + " init --db " + shown_url(url) + " makes one");
    return false;
  }
  // A table missing beyond those is a file added since: it is made at its first use.
  for (const FileSchema* schema : office)
    if (auto it = columns.find(schema->storage); it != columns.end() && lacks_columns(*schema, it->second, where))
      return false;
  int version = 0;
  if (columns.count("zabowin_version") && !read_version(conn, version)) return false;
  if (version > kOfficeVersion) {
    set_error(kAccessDenied, "The head office on " + where + " is of version " + std::to_string(version) +
                                 ", made by a later zabowin; this one reads version " + std::to_string(kOfficeVersion) +
                                 " at most");
    return false;
  }
  if (version < kOfficeVersion) record_pg_office_version(conn, 1);
  clear_error();
  return true;
}

bool record_pg_office_version(PGconn* conn, int timeout_seconds) {
  // Under the write lock every writer takes, and durable at once, as the host's
  // transactions are.
  std::string sql = "BEGIN; SET LOCAL synchronous_commit TO on; SET LOCAL lock_timeout = '" +
                    std::to_string(timeout_seconds) + "s'; SELECT pg_advisory_xact_lock(" +
                    std::to_string(kWriteLockClass) +
                    ", hashtext(current_schema())); "
                    "CREATE TABLE IF NOT EXISTS zabowin_version (version INTEGER NOT NULL); "
                    "DELETE FROM zabowin_version; INSERT INTO zabowin_version VALUES (" +
                    std::to_string(kOfficeVersion) + "); COMMIT";
  bool ok = run(conn, sql) != nullptr;
  if (!ok && PQtransactionStatus(conn) != PQTRANS_IDLE) PQclear(PQexec(conn, "ROLLBACK"));
  return ok;
}

}  // namespace host
