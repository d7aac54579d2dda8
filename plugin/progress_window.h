// The progress window of the plug-in's record walks (the accounting export, the export
// control, the import and its synchronisation).
//
// The walk runs on the window's timer: the procedure reads its first record when the
// window opens, then handles one batch of at most RECORDSPERCYCLE records per timer
// event, so that the window stays responsive. After each successful read it calls
// count_record(), which moves the thermometer and the "NN% effectué" text; at the end
// of the walk it calls finish(), which shows "Recherche terminée" and closes the window.
//
//   ProgressWindow progress;
//   progress.RECORDSTOPROCESS = FILE.records();
//   progress.open("Recherche enregistrement");
//   while (progress.window.accept()) {
//     if (progress.window.event() == Event::kOpenWindow) { ...first read... }
//     if (progress.window.event() == Event::kTimer) { ...one batch... }
//     if (progress.cancel_pressed()) { ...cancelled... }
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/store/record_file.h"
#include "host/window/window.h"

namespace plugin {

class ProgressWindow {
 public:
  enum Controls { PANEL1 = 1, THERMOMETER_BAR, USERSTRING, IMAGE, PERCENTSTRING, PANEL2, CANCEL };

  ProgressWindow();

  int32_t RECORDSTOPROCESS = 0;
  int32_t RECORDSPROCESSED = 0;
  int32_t RECORDSTHISCYCLE = 0;
  int32_t RECORDSPERCYCLE = 25;
  uint8_t PERCENTPROGRESS = 0;
  uint8_t THERMOMETER = 0;  // PROGRESS:THERMOMETER, 0 to 100

  host::Window window;

  // Opens the window with its caption and texts; the timer fires every hundredth of a
  // second.
  void open(std::string_view caption, std::string_view percent_text, std::string_view user_text);
  void set_user_text(std::string_view text);
  void disable_cancel();
  bool cancel_pressed() const;

  // The walk's events until the window closes: `on_open` when it opens (the first read),
  // `on_timer` on each timer event (one batch). The cancel control, while enabled, ends
  // the walk: `on_cancel`, then the window closes.
  void run(const std::function<void()>& on_open, const std::function<void()>& on_timer,
           const std::function<void()>& on_cancel);

  // Counts one successfully read record (or `amount` bytes of a file read by size) and
  // shows the new percentage when it changed.
  void count_record(int32_t amount = 1);
  // The walk is complete: "Recherche terminée" is shown and the window closes.
  void finish();
  // Reads the next record of the walk over `file` and counts it (`amount`: 1, or the
  // record's bytes). At the end of the file, or on a read error (the standard warning 35
  // naming the file), the walk is complete (finish) and the result is false.
  bool read_next(host::RecordFile& file, int32_t amount = 1);
  // The line of the read error that ended the walk ("Erreur de lecture du fichier ..."; ""
  // when it reached the end of the file): the records after it were not seen, so the run
  // cannot count as complete.
  const std::string& read_error() const { return read_error_; }

 private:
  std::string read_error_;
};

}  // namespace plugin
