// The head office a PostgreSQL database holds. A command that works on a head office
// opens only a database that holds one: the sales tables there, each table of a host
// file with every column of the file, its tables of a version this program reads. The
// version is a number in the table "zabowin_version" of the head office's schema,
// written by init and by migrate once the tables are made.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <vector>

#include "host/store/schema.h"

namespace host {

// The version of the head office's tables that this program makes and reads.
inline constexpr int kOfficeVersion = 1;

// True when the connection's schema holds the head office of `office`'s files. False,
// the error state naming what is wrong (and, for a database without a head office, the
// command that makes one), when it does not or cannot be read. A head office made before
// the version was recorded is given it, if the write lock comes within a second (another
// time otherwise; a connection that may not write reads it all the same). `url` names
// the database in the messages, without its password.
bool check_pg_office(PGconn* conn, const std::string& url, const std::vector<const FileSchema*>& office);

// Records the version of the tables under the head office's write lock, waited for at
// most `timeout_seconds`; false (the error state set) when it cannot. Outside any
// transaction of the connection.
bool record_pg_office_version(PGconn* conn, int timeout_seconds);

}  // namespace host
