// The wait window of the store exports.
#include "plugin/wait_window.h"

#include <algorithm>

#include "host/library/data_library.h"
#include "host/runtime/ini.h"

namespace plugin {

using host::kIniFile;

using host::Control;
using host::ControlKind;

// The bar's range of 0 to 100 matches P100, the percentage show_days computes.
WaitWindow::WaitWindow(std::string_view name, std::string_view gears)
    : window(host::WindowSpec{
          .name = std::string(name),
          .title = "- Exportation des ventes -",
          .icon = "",
          .controls =
              {
                  Control{.id = GEARS, .kind = ControlKind::kImage, .icon = std::string(gears)},
                  Control{.id = TEXT_PROMPT, .name = "TEXT", .kind = ControlKind::kPrompt, .picture = "@s80"},
                  Control{.id = P100_BAR,
                          .name = "P100",
                          .kind = ControlKind::kProgress,
                          .value = P100,
                          .range_low = 0,
                          .range_high = 100},
              },
          .timer = 1,
          .width = 240,
          .height = 70}) {}

void WaitWindow::open() {
  window.open();
  // Restoring after open puts the window where close last saved it, under the same name.
  host::INIRestoreWindow(window.name(), kIniFile);
}

void WaitWindow::set_text(std::string_view TEXT) { window.set_text(TEXT_PROMPT, std::string(TEXT)); }

void WaitWindow::show_days(int32_t CPT, int32_t NB_JOUR) {
  // The product is taken in 64 bits so CPT * 100 cannot overflow, then capped at 100, and 0 when
  // NB_JOUR is 0 or less; e.g. CPT 3 of NB_JOUR 7 gives 300 / 7 = 42.
  auto percent = static_cast<uint8_t>(NB_JOUR > 0 ? std::min<int64_t>(100, int64_t(CPT) * 100 / NB_JOUR) : 0);
  // An unchanged percentage is not redrawn, except when CPT is 0, which draws even at the initial
  // P100 of 0.
  if (percent == P100 && CPT > 0) return;
  P100 = percent;
  window.display(P100_BAR);
}

void WaitWindow::close() {
  host::INISaveWindow(window.name(), kIniFile);
  window.close();
}

}  // namespace plugin
