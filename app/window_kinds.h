// One window of a kind at a time. The desk's menus stay usable while a window is open
// (each window waits in an event loop of its own), so a second request for a window that
// is open would stack a copy over it, both writing the same settings when they close:
// the window already open comes to the front instead.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace app {

class WindowKinds {
 public:
  // Runs `open_window` (which opens a window of `kind` and returns once it is closed),
  // unless a window of that kind is open: that one is raised and false returned.
  bool open(const std::string& kind, const std::function<void()>& open_window);
  bool is_open(const std::string& kind) const { return open_.count(kind) != 0; }

 private:
  // The kinds open, each with the number of windows that were open before its own: its
  // window is the next one (windows opened later close before it, in their own loops).
  std::map<std::string, size_t> open_;
};

}  // namespace app
