// Procedures whose work is not built yet: each says so in the current log and changes
// nothing else. Each is replaced by its own implementation as it is built.
#include <string>

#include "host/log_library.h"
#include "plugin/procedures.h"

namespace plugin {
namespace {

void not_available(const char* name) { host::BOTLOG(std::string(name) + " : not available yet"); }

}  // namespace

void IMPORTVENTE(std::string_view, std::string_view, uint8_t, uint8_t, uint8_t&, uint8_t, uint8_t) {
  not_available("IMPORTVENTE");
}
void IMPORTATIONDESVENTES() { not_available("IMPORTATIONDESVENTES"); }

}  // namespace plugin
