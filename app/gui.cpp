/*
 * Opens the desktop front: the display and Qt's French texts first, then the plug-in module, whose
 * plug-ins are registered afresh before the desk is shown and Qt's loop runs until the desk
 * closes.
 */
#include "app/gui.h"

#include <iostream>

#ifdef ZABO_DESKTOP
#include <QtWidgets>

#include "app/desk.h"
#include "app/module_loader.h"
#include "host/library/data_library.h"
#include "host/runtime/threads.h"
#include "host/window/desktop/qt_backend.h"
#endif

namespace app {

#ifdef ZABO_DESKTOP
int run_gui(int& argc, char** argv) {
  if (!host::install_desktop(argc, argv)) {
    std::cerr << "zabowin: no display to show the windows on (set DISPLAY, or use the commands)\n";
    return 2;
  }
  speak_french(*qApp);
  std::string error;
  const Module* m = load_module(error);
  if (!m) {
    std::cerr << "zabowin: " << error << "\n";
    return 1;
  }
  host::clear_registered_plugins();
  m->add_plugins();
  Desk desk(*m);
  desk.show();
  QApplication::exec();
  // Threads that runs started are waited for before returning, even after the window has closed.
  host::join_started_threads();
  return 0;
}
#else
int run_gui(int&, char**) {
  std::cerr << "zabowin: this zabowin was built without the desktop (Qt 5 Widgets)\n";
  return 2;
}
#endif

}  // namespace app
