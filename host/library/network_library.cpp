// The host network library: REGARDER_ERREUR.
#include "host/library/network_library.h"

#include <algorithm>

#include "host/base/cp1252.h"
#include "host/runtime/paths.h"
#include "host/window/window.h"

namespace host {

namespace {

// A function-local static, so it exists before any set_error_notice call; it is empty until one
// sets it.
std::function<void(const std::string&)>& error_notice() {
  static std::function<void(const std::string&)> notice;
  return notice;
}

}  // namespace

void set_error_notice(std::function<void(const std::string& log)> notice) { error_notice() = std::move(notice); }

void REGARDER_ERREUR(std::string) {
  auto logs = list_folder("LOG/*E.INF");
  std::string where = "LOG";
  if (!logs.empty()) {
    // The newest error log by date, then time, then name as the tiebreak. With no E.INF log, the
    // notice names the LOG folder itself.
    auto newest = std::max_element(logs.begin(), logs.end(), [](const FolderEntry& a, const FolderEntry& b) {
      return a.date != b.date ? a.date < b.date : a.time != b.time ? a.time < b.time : a.name < b.name;
    });
    where = "LOG/" + newest->name;
  }
  // A set notice replaces the message box entirely.
  if (error_notice()) {
    error_notice()(where);
    return;
  }
  MESSAGE(cp("Le traitement s'est terminé avec des erreurs.|Consultez le journal : ") + where, "Erreurs");
}

}  // namespace host
