// Where a head office keeps its records: in "zabowin.db" beside its other files
// (SQLite, the default for one workstation), or on a PostgreSQL server that several
// workstations share. A head office chooses the server once ("zabowin init --db URL"
// writes the URL under [Database] in its "zabowin.ini"); the environment variable
// ZABOWIN_DB overrides it for one run.
#pragma once

#include <string>

namespace host {

// The INI section and key that hold the server's URL.
inline constexpr const char* kDatabaseSection = "Database";
inline constexpr const char* kDatabaseKey = "URL";

// The server URL of the head office in `folder` (ZABOWIN_DB first); empty for SQLite.
std::string database_url(const std::string& folder = ".");

// The URL the head office in `folder` names in its "zabowin.ini"; empty when it names
// none. ZABOWIN_DB plays no part.
std::string configured_database_url(const std::string& folder = ".");

// True for a URL the PostgreSQL engine takes: "postgresql://..." or "postgres://...".
bool is_postgresql_url(const std::string& url);

// The URL without its password, for messages, logs and screens: the password becomes
// "***" in every form libpq reads (a URI's "USER:PASSWORD@", its "password=" parameter,
// percent-encoded or not, a "key=value" string, quoted or not). The rest reads as given.
std::string shown_url(const std::string& url);

// True when `url` itself holds a password (libpq would send it). A password has no place
// in zabowin.ini: ~/.pgpass, a service of pg_service.conf or PGPASSWORD keep it.
bool url_holds_password(const std::string& url);

// Why libpq cannot read `url` as a connection string, its password masked in the reason;
// empty when libpq reads it.
std::string unreadable_url_reason(const std::string& url);

// True when `folder` holds a head office: its "zabowin.db", or a server named in its
// "zabowin.ini". ZABOWIN_DB alone does not make a folder one: a scheduled job with a
// mistyped folder still fails.
bool holds_records(const std::string& folder = ".");

}  // namespace host
