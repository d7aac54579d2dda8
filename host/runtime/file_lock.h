// An exclusive lock on a file that several processes continue or publish: a hidden lock
// file beside it in its folder (".NAME.lock"), held with flock() for as long as the
// FileLock lives. Two head offices whose controls continue one accounting file in a
// shared folder take turns instead of replacing each other's file.
//
// The lock file is removed by its holder on release, while still held; a process that
// waited on a lock file removed meanwhile sees that the name now stands for another file
// (or none) and takes the lock again, so that two processes never both hold a lock of
// one name. A process that dies releases its lock with its open files.
#pragma once

#include <string>
#include <string_view>

namespace host {

class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { release(); }

  // Takes the lock of `host_path` (the locked file, not the lock file), waiting up to
  // `timeout_seconds` (0: not at all). False, with the error state set, when another
  // process holds it past the time-out (32) or the lock file cannot be made.
  bool acquire(std::string_view host_path, int timeout_seconds);
  void release();
  bool held() const { return fd_ >= 0; }

  // The lock file of a path: ".NAME.lock" in its folder (a host path).
  static std::string lock_path(std::string_view host_path);

 private:
  bool try_once(const std::string& native, bool& busy);
  int fd_ = -1;
  std::string native_;
};

}  // namespace host
