/*
 * Draws a headless run's progress on standard error, only when that is a terminal. The callback
 * keeps the last title and percentage, skips repeats, and ends a line when the title changes
 * before 100% or on reaching 100%.
 */
#include "app/terminal_status.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/base/cp1252.h"

namespace app {

void show_progress_on_terminal(host::HeadlessBackend& h) {
  if (!::isatty(STDERR_FILENO)) return;
  h.on_progress([shown_title = std::string(), shown = -1](const std::string& title, int value) mutable {
    if (title == shown_title && value == shown) return;
    if (title != shown_title && shown >= 0 && shown < 100) std::fputc('\n', stderr);
    shown_title = title;
    shown = value;
    std::fprintf(stderr, "\r%s %3d%%", host::to_utf8(title).c_str(), value);
    if (value >= 100) std::fputc('\n', stderr);
    std::fflush(stderr);
  });
}

}  // namespace app
