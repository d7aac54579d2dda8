// The desktop back-end of the window runtime: the windows on a screen, with Qt 5
// Widgets. The procedures do not change: they still describe their windows as data and
// wait in accept(); this back-end shows the controls and turns what the person does into
// the runtime's events.
#pragma once

namespace host {

// Starts Qt and installs the desktop back-end. False, with nothing installed, when no
// display can be opened. QT_QPA_PLATFORM=offscreen gives windows without a screen (tests).
bool install_desktop(int& argc, char** argv);

// The icon of a runtime icon name ("~M_ok.ico", "Ok_petit.ico"...), drawn by the back-end;
// used by the main window too. Returns a QIcon through void* to keep Qt out of this header.
void* desktop_icon(const char* name);

}  // namespace host
