// Shows the progress windows of a headless run on the terminal: one line per window,
// redrawn in place ("Recherche enregistrement  45%"). Only when standard error is a
// terminal, so that scripts and logs get no control characters.
#pragma once

#include "host/window/headless.h"

namespace app {

void show_progress_on_terminal(host::HeadlessBackend& h);

}  // namespace app
