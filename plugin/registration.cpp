// ADD_PLUGINS, the menu entries of the module.
#include "plugin/registration.h"

#include <string>

#include "host/base/cp1252.h"
#include "host/library/data_library.h"

namespace plugin {
namespace {

// The caption as the host receives it: the text, its trailing blank, and a terminating
// zero byte inside the passed text.
std::string caption(std::string_view utf8_text) {
  std::string text = host::cp(utf8_text);
  text.push_back('\0');
  return text;
}

}  // namespace

void ADD_PLUGINS() {
  host::INSERT_PLUGINS("exportvteW", caption("Exportation des ventes [Format Comptabilité] "), 9.0, 1);
  host::INSERT_PLUGINS("GenerationDesFichier", caption("Exportation des ventes [Format Zabo] "), 9.0, 1);
  host::INSERT_PLUGINS("ImportationDesVenteS", caption("Importation des ventes [Format Zabo] "), 9.0, 1);
}

}  // namespace plugin
