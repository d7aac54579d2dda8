// A window's place kept in an INI file, in the window's section (pixels):
//   XPos, YPos              the frame's top-left corner (title bar included)
//   ClientXPos, ClientYPos  the client area's top-left corner
//   Width, Height           the client area's size
// The client keys came later: a section without them gives the frame's corner only, and
// "XPos = 0, YPos = 0" (what older versions wrote for every window) no place at all. A
// Width under 200 or a Height under 100 were dialog units of older versions: no size,
// and then nothing is kept.
#pragma once

#include <optional>
#include <string_view>

#include "host/window/window.h"

namespace host {

std::optional<WindowPlace> read_window_place(std::string_view section, std::string_view ini_file);
// Writes every key the place knows; keys it does not know are left as they are.
void write_window_place(std::string_view section, const WindowPlace& place, std::string_view ini_file);

}  // namespace host
