#include "host/ini.h"

// Narrow strings only: the file is read and written as UTF-8 bytes.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <mutex>

#include "host/cp1252.h"
#include "host/error_state.h"
#include "host/paths.h"

namespace host {
namespace {

std::mutex& ini_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

std::string GETINI(std::string_view section, std::string_view key, std::string_view default_value,
                   std::string_view file) {
  std::lock_guard lock(ini_mutex());
  CSimpleIniA ini;  // case-insensitive sections and keys
  ini.SetUnicode(true);
  if (ini.LoadFile(native_path(file).c_str()) < 0) return std::string(default_value);
  const char* value = ini.GetValue(to_utf8(section).c_str(), to_utf8(key).c_str(), nullptr);
  if (!value) return std::string(default_value);
  return from_utf8_lossy(value);
}

bool PUTINI(std::string_view section, std::string_view key, std::string_view value, std::string_view file) {
  std::lock_guard lock(ini_mutex());
  std::string path = native_path(file);
  CSimpleIniA ini;
  ini.SetUnicode(true);
  ini.LoadFile(path.c_str());  // a missing file starts empty
  ini.SetValue(to_utf8(section).c_str(), to_utf8(key).c_str(), to_utf8(value).c_str());
  if (ini.SaveFile(path.c_str(), false) < 0) {
    set_error(kAccessDenied, "Cannot write the INI file " + std::string(file));
    return false;
  }
  clear_error();
  return true;
}

}  // namespace host
