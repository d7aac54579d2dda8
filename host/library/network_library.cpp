// The host network library: REGARDER_ERREUR.
#include "host/library/network_library.h"

#include <algorithm>

#include "host/base/cp1252.h"
#include "host/runtime/paths.h"
#include "host/window/window.h"

namespace host {

void REGARDER_ERREUR(std::string) {
  auto logs = list_folder("LOG/*E.INF");
  std::string where = "LOG";
  if (!logs.empty()) {
    auto newest = std::max_element(logs.begin(), logs.end(), [](const FolderEntry& a, const FolderEntry& b) {
      return a.date != b.date ? a.date < b.date : a.time != b.time ? a.time < b.time : a.name < b.name;
    });
    where = "LOG/" + newest->name;
  }
  MESSAGE(cp("Le traitement s'est terminé avec des erreurs.|Consultez le journal : ") + where, "Erreurs");
}

}  // namespace host
