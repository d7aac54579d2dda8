#include "app/window_kinds.h"

#include "host/window/window.h"

namespace app {

bool WindowKinds::open(const std::string& kind, const std::function<void()>& open_window) {
  if (auto open = open_.find(kind); open != open_.end()) {
    const std::vector<host::Window*>& windows = host::Window::open_windows();
    // Nothing is raised when the list has become shorter than the recorded index, but false is
    // still returned.
    if (windows.size() > open->second) windows[open->second]->raise();
    return false;
  }
  // The count is taken before open_window runs, so the new window's index is that count.
  open_[kind] = host::Window::open_windows().size();
  // Forgotten on every way out, an exception included.
  struct Forget {
    std::map<std::string, size_t>& kinds;
    const std::string& kind;
    ~Forget() { kinds.erase(kind); }
  } forget{open_, kind};
  open_window();
  return true;
}

}  // namespace app
