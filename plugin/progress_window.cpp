// The progress window of the record walks, and its event loop.
#include "plugin/progress_window.h"

#include <string>

#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/base/picture.h"
#include "host/library/data_library.h"

namespace plugin {

using host::Control;
using host::ControlKind;

// The constructor only lays the window out; the window appears when open() is called. The bar is
// bound to THERMOMETER over 0 to 100, so count_record moves it by writing that member and
// redisplaying the bar.
ProgressWindow::ProgressWindow()
    : window(
          host::WindowSpec{.name = "Progress",
                           .title = "Progression...",
                           .icon = "",
                           .controls =
                               {
                                   Control{.id = PANEL1, .kind = ControlKind::kPanel},
                                   Control{.id = THERMOMETER_BAR,
                                           .name = "THERMOMETER",
                                           .kind = ControlKind::kProgress,
                                           .value = THERMOMETER,
                                           .range_low = 0,
                                           .range_high = 100},
                                   Control{.id = USERSTRING, .name = "USERSTRING", .kind = ControlKind::kPrompt},
                                   Control{.id = IMAGE, .kind = ControlKind::kImage, .icon = "HARDWA~7.ICO"},
                                   Control{.id = PERCENTSTRING, .name = "PERCENTSTRING", .kind = ControlKind::kPrompt},
                                   Control{.id = PANEL2, .kind = ControlKind::kPanel},
                                   Control{.id = CANCEL,
                                           .name = "CANCEL",
                                           .kind = ControlKind::kButton,
                                           .text = "&Annuler",
                                           .icon = "ANNUL.ICO",
                                           .tip = host::cp("Appuyez ici pour annuler l'impression...")},
                               },
                           .timer = 1,
                           .width = 260,
                           .height = 90}) {}

void ProgressWindow::open(std::string_view caption, std::string_view percent_text, std::string_view user_text) {
  // The window shows its texts from the start.
  window.set_title(std::string(caption));
  window.set_text(PERCENTSTRING, std::string(percent_text));
  window.set_text(USERSTRING, std::string(user_text));
  window.open();
}

void ProgressWindow::set_user_text(std::string_view text) { window.set_text(USERSTRING, std::string(text)); }

void ProgressWindow::disable_cancel() { window.enable(CANCEL, false); }

// This reads the window's current event and field, so the answer means something only right after
// accept() has returned, inside the event loop.
bool ProgressWindow::cancel_pressed() const {
  return window.event() == host::Event::kAccepted && window.field() == CANCEL;
}

void ProgressWindow::run(const std::function<void()>& on_open, const std::function<void()>& on_timer,
                         const std::function<void()>& on_cancel) {
  // The callbacks do the walk's work. The loop ends when accept() returns false, after the close
  // posted by finish() or by the cancel branch.
  while (window.accept()) {
    switch (window.event()) {
      case host::Event::kOpenWindow:
        on_open();
        break;
      case host::Event::kTimer:
        on_timer();
        break;
      case host::Event::kAccepted:
        // An accepted event from any other control is ignored.
        if (!cancel_pressed()) break;
        on_cancel();
        window.post(host::Event::kCloseWindow);
        break;
      default:
        break;
    }
  }
}

// RECORDSTHISCYCLE is only ever increased here; resetting it for each batch is up to the caller.
void ProgressWindow::count_record(int32_t amount) {
  RECORDSPROCESSED += amount;
  RECORDSTHISCYCLE += amount;
  // Past 100 percent the counters still grow, but nothing is computed or redrawn.
  if (PERCENTPROGRESS >= 100) return;
  // The product is taken in 64 bits because a walk counted in bytes can overflow 32 bits:
  // 30,000,000 bytes times 100 is 3,000,000,000. Example: 3 of 400 records gives 300 / 400 = 0,
  // and the 4th gives 1. A total of 0 shows 100 at once, and 120 read of 100 is capped at 100.
  int64_t percent = RECORDSTOPROCESS > 0 ? int64_t(RECORDSPROCESSED) * 100 / RECORDSTOPROCESS : 100;
  PERCENTPROGRESS = static_cast<uint8_t>(percent > 100 ? 100 : percent);
  // Redrawing only when the whole percentage changes keeps it to at most 101 redraws, whatever the
  // record count.
  if (PERCENTPROGRESS != THERMOMETER) {
    THERMOMETER = PERCENTPROGRESS;
    window.set_text(PERCENTSTRING, host::FORMAT(PERCENTPROGRESS, "@n3") + host::cp("% effectué"));
    window.display(THERMOMETER_BAR);
  }
}

void ProgressWindow::finish() {
  window.set_text(PERCENTSTRING, host::cp("Recherche terminée"));
  window.display();
  window.post(host::Event::kCloseWindow);
}

bool ProgressWindow::read_next(host::RecordFile& file, int32_t amount) {
  file.next();
  if (host::ERRORCODE() == 0) {
    count_record(amount);
    return true;
  }
  // kRecordNotAvailable is the plain end of the file, so read_error_ stays empty and no warning is
  // shown. Either way the walk ends through finish().
  if (host::ERRORCODE() != host::kRecordNotAvailable) {
    read_error_ = host::read_error_text(file.name(), host::ERROR());
    host::StandardWarning(host::kWarnRecordFetchError, file.name());
  }
  finish();
  return false;
}

}  // namespace plugin
