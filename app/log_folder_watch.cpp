#include "app/log_folder_watch.h"

#include <QDir>
#include <QFileInfo>

namespace app {

LogFolderWatch::LogFolderWatch(std::function<void()> changed) {
  settle_.setSingleShot(true);
  settle_.setInterval(250);
  QObject::connect(&settle_, &QTimer::timeout, [changed = std::move(changed)] { changed(); });
  QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, [this] {
    watch();  // LOG/ may have just been made
    settle_.start();
  });
  watch();
}

void LogFolderWatch::watch() {
  QString folder = QDir::currentPath(), logs = QDir(folder).absoluteFilePath("LOG");
  // The data folder changes often (records, exports): only until LOG/ is made.
  QStringList wanted{QFileInfo(logs).isDir() ? logs : folder};
  QStringList watched = watcher_.directories();
  for (const QString& old : watched)
    if (!wanted.contains(old)) watcher_.removePath(old);
  for (const QString& path : wanted)
    if (!watched.contains(path)) watcher_.addPath(path);
}

}  // namespace app
