#include "host/runtime/published_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/base/error_state.h"
#include "host/runtime/interruption.h"
#include "host/runtime/paths.h"

namespace host {
namespace {

// How long a run waits for another run that continues the same file.
constexpr int kContinueLockSeconds = 10;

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

int64_t size_of(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// "." + name + "." + pid + "@" + machine + suffix, in the folder of a host path.
std::string sibling_name(const std::string& host_path, const std::string& suffix) {
  auto slash = host_path.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? "" : host_path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  return folder + "." + name + "." + std::to_string(::getpid()) + "@" + machine_name() + suffix;
}

// Removes the temporary files that runs of this machine left in `folder` (native) when
// they were killed outright: their process is gone, so they were never published.
// Pending (".pub") files are not touched: a journal may still vouch for them.
void remove_stale_temporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::string mark = "@" + machine_name() + ".tmp";
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() <= mark.size() + 2 || name[0] != '.' || name.compare(name.size() - mark.size(), mark.size(), mark))
      continue;
    auto dot = name.rfind('.', name.size() - mark.size() - 1);
    if (dot == std::string::npos) continue;
    std::string digits = name.substr(dot + 1, name.size() - mark.size() - dot - 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    pid_t pid = pid_t(std::stol(digits));
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    stale.push_back(folder + "/" + name);
  }
  ::closedir(dir);
  for (const std::string& path : stale) ::unlink(path.c_str());
}

// Copies from `in` (from its position) to the end of `out`; false with errno set.
bool copy_bytes(int in, int out, int64_t limit = -1) {
  char buffer[1 << 16];
  while (limit != 0) {
    size_t want = limit < 0 || limit > int64_t(sizeof buffer) ? sizeof buffer : size_t(limit);
    ssize_t n = ::read(in, buffer, want);
    if (n == 0) return limit < 0;
    if (n < 0 || ::write(out, buffer, size_t(n)) != n) {
      if (n >= 0 && errno == 0) errno = EIO;
      return false;
    }
    if (limit > 0) limit -= n;
  }
  return true;
}

// Whether the file at `final_native` holds exactly the first `size` bytes of `pending`.
bool holds_prefix(const std::string& final_native, const std::string& pending_native, int64_t size) {
  if (size_of(final_native) != size) return false;
  int a = ::open(final_native.c_str(), O_RDONLY | O_CLOEXEC);
  int b = ::open(pending_native.c_str(), O_RDONLY | O_CLOEXEC);
  bool same = a >= 0 && b >= 0;
  char x[1 << 15], y[1 << 15];
  while (same && size > 0) {
    size_t want = size > int64_t(sizeof x) ? sizeof x : size_t(size);
    same = ::read(a, x, want) == ssize_t(want) && ::read(b, y, want) == ssize_t(want) && !std::memcmp(x, y, want);
    size -= int64_t(want);
  }
  if (a >= 0) ::close(a);
  if (b >= 0) ::close(b);
  return same;
}

// The final file changed since the copy (continued by another run, or picked up): the
// run's own lines (the last `tail_bytes` of the pending file) go after what stands there
// now. The merged file replaces the pending one first, so that a stop in between leaves
// a pending file whose last `tail_bytes` are still the run's lines. False, errno set.
bool merge_into_pending(const std::string& pending, const std::string& final, int64_t pending_size,
                        int64_t tail_bytes) {
  std::string merged = pending + ".merge";
  int out = ::open(merged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  int now = ::open(final.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  bool final_gone = now < 0 && errno == ENOENT;
  int tail = ::open(pending.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = out >= 0 && tail >= 0 && (now < 0 ? final_gone : copy_bytes(now, out)) &&
            ::lseek(tail, pending_size - tail_bytes, SEEK_SET) >= 0 && copy_bytes(tail, out, tail_bytes) &&
            ::fsync(out) == 0 && ::rename(merged.c_str(), pending.c_str()) == 0;
  int err = errno;
  for (int fd : {out, now, tail})
    if (fd >= 0) ::close(fd);
  if (!ok) ::unlink(merged.c_str());
  errno = ok ? 0 : (err ? err : EIO);
  return ok;
}

}  // namespace

const std::string& machine_name() {
  static const std::string name = [] {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0 || !buffer[0]) return std::string("localhost");
    std::string n = buffer;
    for (char& c : n)
      if (c == '/' || c == '\\' || c == '.' || c == '@' || static_cast<unsigned char>(c) < 32) c = '_';
    return n;
  }();
  return name;
}

bool is_symbolic_link(std::string_view host_path) {
  struct stat st;
  return ::lstat(native_path(host_path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

PublishedFile::~PublishedFile() { discard(); }

bool PublishedFile::begin(std::string_view final_path, Existing existing) {
  discard();
  final_ = std::string(final_path);
  std::string native = native_path(final_);
  temporary_ = sibling_name(final_, ".tmp");
  pending_ = sibling_name(final_, ".pub");
  staged_ = false;
  copied_bytes_ = 0;
  remove_stale_temporaries(folder_of(native));

  // A continued file is locked before anything of it is looked at.
  if (existing == Existing::kContinue && !lock_.acquire(final_, kContinueLockSeconds)) return false;
  struct stat st;
  replaces_ = existing == Existing::kReplace;
  name_taken_ = false;
  bool continues = false;
  if (existing != Existing::kReplace && ::lstat(native.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode) || existing != Existing::kContinue || !S_ISREG(st.st_mode)) {
      lock_.release();
      set_errno_error(S_ISLNK(st.st_mode) ? ELOOP : EEXIST, final_);
      return false;
    }
    continues = true;
  }
  if (existing == Existing::kContinue) replaces_ = true;  // under the lock, the continued whole replaces it
  std::string temp_native = native_path(temporary_);
  int fd = ::open(temp_native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    // Left by a process of the same number that was killed: it was never published.
    ::unlink(temp_native.c_str());
    fd = ::open(temp_native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  if (fd < 0) {
    int err = errno;
    lock_.release();
    set_errno_error(err, final_);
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
  copied_bytes_ = continues ? size_of(temp_native) : 0;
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
  bool ok = copy_bytes(in, out);
  int err = errno;
  ::close(in);
  if (::close(out) != 0) ok = false;
  errno = err;
  return ok;
}

int64_t PublishedFile::tail_bytes() const {
  int64_t size = active_ ? size_of(native_path(current_path())) : -1;
  return size < 0 ? 0 : size - copied_bytes_;
}

bool PublishedFile::stage() {
  if (!active_) {
    set_error(kFileNotOpen);
    return false;
  }
  if (staged_) return true;
  std::string from = native_path(temporary_);
  std::string to = native_path(pending_);
  if (!fsync_path(from, O_RDONLY) || ::rename(from.c_str(), to.c_str()) != 0) {
    int err = errno;
    discard();
    set_errno_error(err, final_);
    return false;
  }
  forget_temporary_file(from);
  staged_ = true;
  fsync_path(folder_of(to), O_RDONLY | O_DIRECTORY);
  clear_error();
  return true;
}

bool PublishedFile::publish() {
  if (!active_) {
    set_error(kFileNotOpen);
    return false;
  }
  std::string from = native_path(current_path());
  std::string to = native_path(final_);
  bool synced = staged_ || fsync_path(from, O_RDONLY);
  bool ok = synced && (replaces_ ? ::rename(from.c_str(), to.c_str()) == 0 : rename_no_replace(from, to));
  if (!ok) {
    int err = errno;
    name_taken_ = synced && err == EEXIST;
    // A staged file stays: its records may vouch for it until they are taken back.
    if (!name_taken_ && !staged_) discard();
    set_errno_error(err, final_);
    return false;
  }
  forget_temporary_file(from);
  active_ = staged_ = false;
  // The new name must survive a power loss as well as the content.
  fsync_path(folder_of(to), O_RDONLY | O_DIRECTORY);
  lock_.release();
  clear_error();
  return true;
}

bool PublishedFile::publish_as(std::string_view final_path) {
  if (!replaces_) final_ = std::string(final_path);
  return publish();
}

void PublishedFile::keep_for_recovery() {
  active_ = staged_ = false;
  lock_.release();
}

void PublishedFile::discard() {
  if (active_) {
    std::string native = native_path(current_path());
    ::unlink(native.c_str());
    forget_temporary_file(native);
    active_ = staged_ = false;
  }
  lock_.release();
}

bool finish_staged_publication(std::string_view pending_path, std::string_view final_path, int64_t tail_bytes) {
  std::string pending = native_path(pending_path);
  std::string final = native_path(final_path);
  int64_t pending_size = size_of(pending);
  if (pending_size < 0) {
    if (errno == ENOENT) return true;  // renamed to its final name before the stop
    set_errno_error(errno, pending_path);
    return false;
  }
  if (tail_bytes < 0 || tail_bytes > pending_size) {
    set_error(kFileSystemError, std::string(pending_path) + ": shorter than the lines it must hold");
    return false;
  }
  if (!holds_prefix(final, pending, pending_size - tail_bytes) &&
      !merge_into_pending(pending, final, pending_size, tail_bytes)) {
    set_errno_error(errno ? errno : EIO, final_path);
    return false;
  }
  if (::rename(pending.c_str(), final.c_str()) != 0) {
    set_errno_error(errno, final_path);
    return false;
  }
  fsync_path(folder_of(final), O_RDONLY | O_DIRECTORY);
  clear_error();
  return true;
}

}  // namespace host
