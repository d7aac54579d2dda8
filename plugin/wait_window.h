// The wait window of the store exports (interchange, DXR): "- Exportation des ventes -",
// a gears image, a text and a bar of the sales days done. Its timer fires every
// hundredth of a second; the export does one step per timer event. Its place on the
// screen is kept in the INI file under its own name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/window/window.h"

namespace plugin {

class WaitWindow {
 public:
  enum Controls { GEARS = 1, TEXT_PROMPT, P100_BAR };

  // `name`: the INI name of its place ("ExportVente"); `gears`: its image.
  WaitWindow(std::string_view name, std::string_view gears);

  uint8_t P100 = 0;  // the bar, 0 to 100
  host::Window window;

  // Opens the window where it was last left.
  void open();
  void set_text(std::string_view TEXT);
  // The bar at CPT of NB_JOUR days; redrawn only when it moves.
  void show_days(int32_t CPT, int32_t NB_JOUR);
  // Keeps the window's place and closes it.
  void close();
};

}  // namespace plugin
