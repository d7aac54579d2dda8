// The steps the windows share around their runs: emptying Temp, ending the run's log.
#include "plugin/run_steps.h"

#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/base/text.h"
#include "host/library/log_library.h"
#include "host/library/network_library.h"
#include "host/runtime/paths.h"
#include "host/runtime/threads.h"
#include "host/window/window.h"

namespace plugin {

void empty_temp_folder() {
  std::string temp = std::string(host::clip(host::current_folder())) + "\\Temp\\";
  for (const host::FolderEntry& f : host::list_folder(temp + "*.*"))
    if (!host::remove_file(temp + f.name)) host::MESSAGE(host::ERROR());
}

bool run_log_started(std::string_view NOMFILELOG) {
  host::LogHealth health = host::log_health(NOMFILELOG);
  if (health) return true;
  host::discard_log(NOMFILELOG);
  host::MESSAGE(host::cp("Le journal du traitement ne peut pas être écrit dans le dossier LOG : ") + health.failure +
                host::cp("|Le traitement n'a pas lieu."));
  return false;
}

bool end_run_log(const std::string& NOMFILELOG, uint8_t MYERROR) {
  // A log that lacks lines is a run with errors: what it did cannot all be read back.
  bool errors = MYERROR != 0 || !host::log_health(NOMFILELOG);
  host::BOTLOG(errors ? "Fin du traitement : Avec des erreurs" : "Fin du traitement : OK");
  errors = errors || !host::log_health(NOMFILELOG);
  host::rename_file(NOMFILELOG, host::status_log_name(NOMFILELOG, errors));
  if (errors) host::START(host::REGARDER_ERREUR, "35000");
  return errors;
}

}  // namespace plugin
