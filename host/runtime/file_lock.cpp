#include "host/runtime/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "host/base/error_state.h"
#include "host/runtime/paths.h"

namespace host {

std::string FileLock::lock_path(std::string_view host_path) {
  std::string path(host_path);
  auto slash = path.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + ".lock";
}

// One attempt: opens (or makes) the lock file and locks it without waiting. The lock is
// ours only when the name still stands for the file we locked: its holder may have
// removed it between our open and our lock.
bool FileLock::try_once(const std::string& native, bool& busy) {
  busy = false;
  int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    busy = errno == EWOULDBLOCK;
    int err = errno;
    ::close(fd);
    errno = err;
    return false;
  }
  struct stat held {}, named {};
  if (::fstat(fd, &held) != 0 || ::stat(native.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
      held.st_dev != named.st_dev) {
    ::close(fd);
    busy = true;  // removed meanwhile: try again with the name's new file
    return false;
  }
  fd_ = fd;
  native_ = native;
  return true;
}

bool FileLock::acquire(std::string_view host_path, int timeout_seconds) {
  release();
  std::string native = native_path(lock_path(host_path));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    bool busy = false;
    if (try_once(native, busy)) {
      clear_error();
      return true;
    }
    if (!busy) {
      set_errno_error(errno, lock_path(host_path));
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      set_error(kFileLocked, "File Is Locked (" + std::string(host_path) + " is in use by another run)");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void FileLock::release() {
  if (fd_ < 0) return;
  ::unlink(native_.c_str());  // still held: nobody can take it between the two calls
  ::close(fd_);
  fd_ = -1;
}

}  // namespace host
