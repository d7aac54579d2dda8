#include "host/runtime/published_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "host/base/error_state.h"
#include "host/runtime/interruption.h"
#include "host/runtime/paths.h"

namespace host {
namespace {

// The folder part of a native path ("." when it has none).
std::string folder_of(const std::string& native) {
  auto slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

bool fsync_path(const std::string& native, int flags) {
  int fd = ::open(native.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

// Renames without ever replacing what stands at `to`. Where the file system cannot do
// that in one step, a hard link and an unlink do the same.
bool rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace

bool is_symbolic_link(std::string_view host_path) {
  struct stat st;
  return ::lstat(native_path(host_path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

PublishedFile::~PublishedFile() { discard(); }

bool PublishedFile::begin(std::string_view final_path, Existing existing) {
  discard();
  final_ = std::string(final_path);
  std::string native = native_path(final_);
  auto slash = final_.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? "" : final_.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? final_ : final_.substr(slash + 1);
  temporary_ = folder + "." + name + "." + std::to_string(::getpid()) + ".tmp";

  struct stat st;
  replaces_ = existing == Existing::kReplace;
  name_taken_ = false;
  bool continues = false;
  if (existing != Existing::kReplace && ::lstat(native.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      set_errno_error(ELOOP, final_);
      return false;
    }
    if (existing != Existing::kContinue || !S_ISREG(st.st_mode)) {
      set_errno_error(EEXIST, final_);
      return false;
    }
    replaces_ = continues = true;
  }
  std::string temp_native = native_path(temporary_);
  int fd = ::open(temp_native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    // Left by a process of the same number that was killed: it was never published.
    ::unlink(temp_native.c_str());
    fd = ::open(temp_native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  if (fd < 0) {
    set_errno_error(errno, final_);
    return false;
  }
  ::close(fd);
  remember_temporary_file(temp_native);
  active_ = true;
  if (continues && !copy_existing()) {
    int err = errno;
    discard();
    set_errno_error(err, final_);
    return false;
  }
  clear_error();
  return true;
}

bool PublishedFile::copy_existing() {
  int in = ::open(native_path(final_).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::open(native_path(temporary_).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 || ::write(out, buffer, size_t(n)) != n) {
      ok = false;
      break;
    }
  }
  int err = errno;
  ::close(in);
  if (::close(out) != 0) ok = false;
  errno = err;
  return ok;
}

bool PublishedFile::publish() {
  if (!active_) {
    set_error(kFileNotOpen);
    return false;
  }
  std::string from = native_path(temporary_);
  std::string to = native_path(final_);
  bool synced = fsync_path(from, O_RDONLY);
  bool ok = synced && (replaces_ ? ::rename(from.c_str(), to.c_str()) == 0 : rename_no_replace(from, to));
  if (!ok) {
    int err = errno;
    name_taken_ = synced && err == EEXIST;
    if (!name_taken_) discard();
    set_errno_error(err, final_);
    return false;
  }
  forget_temporary_file(from);
  active_ = false;
  // The new name must survive a power loss as well as the content.
  fsync_path(folder_of(to), O_RDONLY | O_DIRECTORY);
  clear_error();
  return true;
}

bool PublishedFile::publish_as(std::string_view final_path) {
  if (!replaces_) final_ = std::string(final_path);
  return publish();
}

void PublishedFile::discard() {
  if (!active_) return;
  std::string native = native_path(temporary_);
  ::unlink(native.c_str());
  forget_temporary_file(native);
  active_ = false;
}

}  // namespace host
