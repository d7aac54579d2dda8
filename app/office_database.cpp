#include "app/office_database.h"

#include <sys/stat.h>

#include <cstdlib>

#include "app/command_support.h"
#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/runtime/ini.h"
#include "host/runtime/paths.h"
#include "host/store/database_location.h"
#include "host/store/pg_store.h"

namespace app {

int choose_office_database(const std::string& given) {
  const char* env = std::getenv("ZABOWIN_DB");
  std::string overriding = env ? env : "";
  if (!given.empty() && !overriding.empty() && given != overriding)
    return fail("--db " + host::shown_url(given) + " differs from ZABOWIN_DB (" + host::shown_url(overriding) +
                "), which every command would use instead");
  std::string url = given.empty() ? overriding : given;
  if (url.empty()) return 0;  // SQLite, in the data folder
  if (!host::is_postgresql_url(url))
    return fail("not a PostgreSQL URL: " + host::shown_url(url) + " (expected postgresql://USER@HOST/DATABASE)", 2);
  if (host::url_holds_password(url)) return fail(password_refusal(url), 2);
  if (host::configured_database_url() == url) return 0;
  // Records already in zabowin.db would be left behind, unseen: they move with migrate.
  struct stat st;
  if (::stat("zabowin.db", &st) == 0)
    return fail("this head office keeps its records in zabowin.db: zabowin migrate --to " + host::shown_url(url) +
                    " moves them to the server",
                2);
  // The server is tried before the folder names it: a folder never points at a server
  // that cannot be reached (a mistyped host, a missing database, a refused password).
  if (!host::open_pg_store(url)) return fail(host::to_utf8(host::ERROR()));
  if (!host::PUTINI(host::kDatabaseSection, host::kDatabaseKey, url, host::kIniFile))
    return fail("cannot record the database in zabowin.ini: " + host::to_utf8(host::ERROR()));
  return 0;
}

std::string password_refusal(const std::string& url) {
  return host::shown_url(url) +
         " holds a password, which zabowin.ini would keep in clear: give the URL without it and keep the password "
         "in ~/.pgpass (a line HOST:PORT:DATABASE:USER:PASSWORD, the file of mode 0600), in a service of "
         "pg_service.conf (postgresql:///?service=NAME, the password in the service or in ~/.pgpass), or in the "
         "PGPASSWORD environment variable of each run";
}

std::string office_database_shown() {
  std::string url = host::database_url();
  if (!url.empty()) return host::shown_url(url);
  return host::to_utf8(host::current_folder()) + "/zabowin.db";
}

}  // namespace app
