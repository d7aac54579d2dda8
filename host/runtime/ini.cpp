#include "host/runtime/ini.h"

// Narrow strings only: the file is read and written as UTF-8 bytes.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/runtime/paths.h"
#include "host/runtime/published_file.h"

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

// Writes `text` as the whole new content of the INI file: a reader sees the old file or
// the new one, never a part of either (host/published_file.h).
bool replace_file(std::string_view file, const std::string& text) {
  PublishedFile published;
  if (!published.begin(file, PublishedFile::Existing::kReplace)) return false;
  std::FILE* out = std::fopen(native_path(published.temporary_path()).c_str(), "wb");
  bool ok = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (out && std::fclose(out) != 0) ok = false;
  if (!ok) {
    set_errno_error(errno ? errno : EIO, file);
    return false;
  }
  return published.publish();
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
  if (ini.Save(text, false) < 0) {
    set_error(kFileSystemError, "Cannot write the INI file " + std::string(file));
    return false;
  }
  if (!replace_file(file, text)) return false;
  clear_error();
  return true;
}

}  // namespace host
