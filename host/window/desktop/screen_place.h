// Where windows go on a screen: the place a window was left at, always kept on the
// screen. Sizes and places are of the client area (what the window draws); the frame the
// window manager adds around it (title bar, borders) is reckoned with so that the title
// bar stays on the screen. Used by the desktop back-end and by the desk.
#pragma once

#include "host/window/window.h"

class QWidget;

namespace host {

// The window's place now: its client area's corner and size, its frame's corner.
WindowPlace place_of(const QWidget& window);

// Puts the window at `place`: its client area where it was (or, when only the frame's
// corner is known, below that corner by the frame's title bar), at the size it had. A
// window larger than its screen is made smaller, and the whole window, frame included,
// is moved onto the screen's available area. Without a corner, the size only: the window
// manager chooses the place.
void put_at(QWidget& window, const WindowPlace& place);

// A window no larger than its screen's available area, frame included.
void keep_size_on_screen(QWidget& window);

}  // namespace host
