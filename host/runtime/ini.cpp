#include "host/runtime/ini.h"

// Narrow strings only: the file is read and written as UTF-8 bytes.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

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

// The first PUTINI that failed since a caller last asked.
IniWriteFailure& first_failure() {
  static IniWriteFailure failure;
  return failure;
}

// Fails PUTINI: the error state, and the failure kept for take_ini_write_failure().
bool put_failed(std::string_view file, int code, const std::string& reason) {
  set_error(code, "The INI file " + std::string(file) + " " + reason);
  if (!first_failure()) first_failure() = {std::string(file), reason};
  return false;
}

// True when `bytes` is well-formed UTF-8.
bool is_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || c == 0xC0 || c == 0xC1 || c > 0xF4 || i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// Reads the whole file at `path` (native) into `text`: 0, or the errno of the failure
// (ENOENT: there is no file).
int read_whole(const std::string& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return err;
    }
    text.append(buffer, size_t(n));
  }
  ::close(fd);
  return 0;
}

// Why `text` is not an INI file this program reads back whole ("" when it is one): UTF-8
// text whose lines are each a [section], a key=value, a comment (; or #) or blank.
// SimpleIni passes over anything else (UTF-16, a binary file, a stray line), and writing
// back what it kept would lose the rest of the file.
std::string unparsed(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (text.find('\0') != std::string_view::npos) return "holds NUL bytes (UTF-16 or binary)";
  if (!is_utf8(text)) return "is not UTF-8 text";
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') continue;
    if (size_t equal = line.find('='); equal != std::string_view::npos && equal > 0) continue;
    return "has a line " + std::to_string(number) + " that is neither a [section], a key=value nor a comment";
  }
  return "";
}

// Where the INI file's content is written: the file itself, or the file a symbolic link
// at its name leads to (the link stays, and every file that links there sees the change).
// A host path; the error state is set when the link cannot be followed.
std::optional<std::string> write_target(std::string_view file) {
  if (!is_symbolic_link(file)) return std::string(file);
  std::filesystem::path path = native_path(file);
  std::error_code ec;
  for (int links = 0; std::filesystem::is_symlink(path, ec); ++links) {
    std::filesystem::path to = std::filesystem::read_symlink(path, ec);
    if (!ec && links == 40) ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    if (ec) {
      set_errno_error(ec.value(), file);
      return std::nullopt;
    }
    path = to.is_absolute() ? to : path.parent_path() / to;  // a relative link starts beside the link
  }
  return from_utf8_lossy(path.lexically_normal().string());
}

// Writes `text` as the whole new content of the INI file: a reader sees the old file or
// the new one, never a part of either (host/published_file.h). The new file keeps the
// permissions (a file kept private stays so) and, where the system lets it, the owner of
// the one it replaces.
bool replace_file(std::string_view file, const std::string& text) {
  PublishedFile published;
  if (!published.begin(file, PublishedFile::Existing::kReplace)) return false;
  std::string temporary = native_path(published.temporary_path());
  struct stat old;
  if (::stat(native_path(file).c_str(), &old) == 0) {
    if (::chown(temporary.c_str(), old.st_uid, old.st_gid) != 0) {
      // Only the superuser gives a file away: the new file is the writer's.
    }
    if (::chmod(temporary.c_str(), old.st_mode & 07777) != 0) {
      set_errno_error(errno, file);
      return false;
    }
  }
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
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

IniWriteFailure take_ini_write_failure() {
  std::lock_guard lock(ini_mutex());
  return std::exchange(first_failure(), {});
}

bool PUTINI(std::string_view section, std::string_view key, std::string_view value, std::string_view file) {
  if (!ini_writes_kept) {
    clear_error();
    return true;
  }
  std::lock_guard lock(ini_mutex());
  std::optional<std::string> target = write_target(file);
  if (!target) return put_failed(file, ERRORCODE(), "cannot be followed to the file it links to: " + ERROR());
  std::string path = native_path(*target);
  // Read again under the lock: the file holds what other processes wrote meanwhile, and
  // this write changes only its own key.
  IniLock file_lock(path);
  if (!file_lock.held()) {
    set_errno_error(errno, file);
    return put_failed(file, ERRORCODE(), "cannot be locked for writing: " + ERROR());
  }
  // A missing file starts empty. One that exists but cannot be read, or that holds
  // anything but settings, is never replaced: writing back what could be read would
  // lose the rest.
  std::string old_text;
  if (int err = read_whole(path, old_text); err != 0 && err != ENOENT)
    return put_failed(file, kAccessDenied,
                      std::string("cannot be read (") + std::strerror(err) + "); it is left as it is");
  if (std::string why = unparsed(old_text); !why.empty())
    return put_failed(file, kFileSystemError, why + ": it is not settings this program can read, and is left as it is");
  CSimpleIniA ini;
  ini.SetUnicode(true);
  ini.LoadData(old_text);
  ini.SetValue(to_utf8(section).c_str(), to_utf8(key).c_str(), to_utf8(value).c_str());
  std::string text;
  if (ini.Save(text, false) < 0) return put_failed(file, kFileSystemError, "cannot be written");
  if (!replace_file(*target, text)) return put_failed(file, ERRORCODE(), "cannot be written: " + ERROR());
  clear_error();
  return true;
}

}  // namespace host
