// zabowin's main window on a desktop: the head office's menu with the entries the
// plug-in registered, and the windows reached from them.
#pragma once

namespace app {

// Runs the main window until it is closed; 2 (with one line on stderr) when there is no
// display or zabowin was built without the desktop.
int run_gui(int& argc, char** argv);

}  // namespace app
