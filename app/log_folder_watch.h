// Tells when the run logs of the head office change: a log appears (a run starts, here or
// on another workstation), is renamed when its run ends (O.INF, E.INF) or is removed. It
// watches LOG/ of the data folder (the folder itself until LOG/ is made). Changes that
// come together are told once, a moment after the last.
#pragma once

#include <QFileSystemWatcher>
#include <QTimer>
#include <functional>

namespace app {

class LogFolderWatch {
 public:
  explicit LogFolderWatch(std::function<void()> changed);
  // Watches LOG/ of the current folder (again after a change of head office).
  void watch();

 private:
  QFileSystemWatcher watcher_;
  QTimer settle_;
};

}  // namespace app
