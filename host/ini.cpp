#include "host/ini.h"

// Narrow strings only: the file is read and written as UTF-8 bytes.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "host/cp1252.h"
#include "host/error_state.h"
#include "host/paths.h"

namespace host {
namespace {

std::mutex& ini_mutex() {
  static std::mutex m;
  return m;
}

constexpr int kLockWaitMs = 10000;

std::atomic<bool> ini_writes_kept{true};

// The lock of an INI file, held while a process reads, changes and writes it back: a
// file of its own beside it ("zabowin.ini.lock"), since the INI file itself is replaced
// on every write.
class IniLock {
 public:
  explicit IniLock(const std::string& ini_path) {
    fd_ = ::open((ini_path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    for (int waited = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; waited += 20) {
      if (waited >= kLockWaitMs) {
        ::close(fd_);
        fd_ = -1;
        errno = EWOULDBLOCK;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~IniLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Writes `text` as the whole new content of `path`: to a temporary file beside it,
// pushed to the disk, then renamed over it, so that a reader sees the old file or the
// new one and never a part of either.
bool replace_file(const std::string& path, const std::string& text) {
  auto slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = folder + "." + name + "." + std::to_string(::getpid()) + ".tmp";
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  int err = errno;
  ::unlink(temporary.c_str());
  errno = err;
  return false;
}

}  // namespace

std::string GETINI(std::string_view section, std::string_view key, std::string_view default_value,
                   std::string_view file) {
  std::lock_guard lock(ini_mutex());
  CSimpleIniA ini;  // case-insensitive sections and keys
  ini.SetUnicode(true);
  if (ini.LoadFile(native_path(file).c_str()) < 0) return std::string(default_value);
  const char* value = ini.GetValue(to_utf8(section).c_str(), to_utf8(key).c_str(), nullptr);
  if (!value) return std::string(default_value);
  return from_utf8_lossy(value);
}

void keep_ini_writes(bool keep) { ini_writes_kept = keep; }

bool PUTINI(std::string_view section, std::string_view key, std::string_view value, std::string_view file) {
  if (!ini_writes_kept) {
    clear_error();
    return true;
  }
  std::lock_guard lock(ini_mutex());
  std::string path = native_path(file);
  // Read again under the lock: the file holds what other processes wrote meanwhile, and
  // this write changes only its own key.
  IniLock file_lock(path);
  if (!file_lock.held()) {
    set_errno_error(errno, file);
    return false;
  }
  CSimpleIniA ini;
  ini.SetUnicode(true);
  // A missing file starts empty; one that exists but cannot be read is never replaced
  // by a file holding only this key.
  if (ini.LoadFile(path.c_str()) < 0 && ::access(path.c_str(), F_OK) == 0) {
    set_error(kAccessDenied, "Cannot read the INI file " + std::string(file));
    return false;
  }
  ini.SetValue(to_utf8(section).c_str(), to_utf8(key).c_str(), to_utf8(value).c_str());
  std::string text;
  if (ini.Save(text, false) < 0 || !replace_file(path, text)) {
    set_errno_error(errno ? errno : EIO, file);
    return false;
  }
  clear_error();
  return true;
}

}  // namespace host
