#include "host/store/database_location.h"

// Narrow strings only: the INI file is UTF-8 bytes.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <sys/stat.h>

#include <cstdlib>

namespace host {

std::string database_url(const std::string& folder) {
  if (const char* env = std::getenv("ZABOWIN_DB"); env && *env) return env;
  return configured_database_url(folder);
}

std::string configured_database_url(const std::string& folder) {
  // Read only: the runtime's INI writer replaces the file whole, so a read never sees
  // half of it.
  CSimpleIniA ini;
  if (ini.LoadFile((folder + "/zabowin.ini").c_str()) < 0) return "";
  const char* url = ini.GetValue(kDatabaseSection, kDatabaseKey, "");
  return url ? url : "";
}

bool is_postgresql_url(const std::string& url) {
  return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

std::string shown_url(const std::string& url) {
  // postgresql://USER:PASSWORD@HOST/DB: the password goes.
  size_t scheme = url.find("://");
  size_t at = url.find('@');
  if (scheme == std::string::npos || at == std::string::npos) return url;
  size_t colon = url.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon) + ":***" + url.substr(at);
}

bool holds_records(const std::string& folder) {
  if (!configured_database_url(folder).empty()) return true;
  struct stat st;
  return ::stat((folder + "/zabowin.db").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace host
