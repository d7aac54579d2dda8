#include "app/office_database.h"

#include <cstdlib>

#include "app/command_support.h"
#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/runtime/ini.h"
#include "host/runtime/paths.h"
#include "host/store/database_location.h"
#include "host/store/pg_store.h"

namespace app {

bool choose_office_database(const std::string& given) {
  const char* env = std::getenv("ZABOWIN_DB");
  std::string overriding = env ? env : "";
  if (!given.empty() && !overriding.empty() && given != overriding) {
    fail("--db " + host::shown_url(given) + " differs from ZABOWIN_DB (" + host::shown_url(overriding) +
         "), which every command would use instead");
    return false;
  }
  std::string url = given.empty() ? overriding : given;
  if (url.empty()) return true;  // SQLite, in the data folder
  if (!host::is_postgresql_url(url)) {
    fail("not a PostgreSQL URL: " + host::shown_url(url) + " (expected postgresql://USER@HOST/DATABASE)", 2);
    return false;
  }
  if (host::configured_database_url() == url) return true;
  // The server is tried before the folder names it: a folder never points at a server
  // that cannot be reached (a mistyped host, a missing database, a refused password).
  if (!host::open_pg_store(url)) {
    fail(host::ERROR());
    return false;
  }
  if (!host::PUTINI(host::kDatabaseSection, host::kDatabaseKey, url, host::kIniFile)) {
    fail("cannot record the database in zabowin.ini: " + host::ERROR());
    return false;
  }
  return true;
}

std::string office_database_shown() {
  std::string url = host::database_url();
  if (!url.empty()) return host::shown_url(url);
  return host::to_utf8(host::current_folder()) + "/zabowin.db";
}

}  // namespace app
