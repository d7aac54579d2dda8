// The steps the windows share around their runs: emptying Temp, ending the run's log.
#include "plugin/run_steps.h"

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

void end_run_log(const std::string& NOMFILELOG, uint8_t MYERROR) {
  if (MYERROR != 0) {
    host::BOTLOG("Fin du traitement : Avec des erreurs");
    host::rename_file(NOMFILELOG, host::status_log_name(NOMFILELOG, true));
    host::START(host::REGARDER_ERREUR, "35000");
  } else {
    host::BOTLOG("Fin du traitement : OK");
    host::rename_file(NOMFILELOG, host::status_log_name(NOMFILELOG, false));
  }
}

}  // namespace plugin
