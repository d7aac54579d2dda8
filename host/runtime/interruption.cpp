#include "host/runtime/interruption.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace host {
namespace {

constexpr size_t kPathCapacity = 4096;
constexpr int kSlots = 32;

// A path the handler may read at any moment: `ready` is set only once the text is whole.
struct Slot {
  std::atomic<bool> ready{false};
  char path[kPathCapacity] = {};
};

Slot temporary_slots[kSlots];
Slot run_log;
Slot run_log_error_name;
std::mutex slots_mutex;  // between threads that remember and forget; the handler takes none

bool fill(Slot& slot, const std::string& path) {
  if (path.empty() || path.size() >= kPathCapacity) return false;
  std::memcpy(slot.path, path.c_str(), path.size() + 1);
  slot.ready.store(true, std::memory_order_release);
  return true;
}

void write_all(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = ::write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= size_t(n);
  }
}

void on_stop(int signal_number) {
  for (Slot& slot : temporary_slots)
    if (slot.ready.load(std::memory_order_acquire)) ::unlink(slot.path);
  if (run_log.ready.load(std::memory_order_acquire)) {
    // Only a log that still has its running name: one already renamed stays as it is.
    int fd = ::open(run_log.path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      write_all(fd, signal_number == SIGINT   ? "Erreur : traitement interrompu (SIGINT)\n"
                    : signal_number == SIGHUP ? "Erreur : traitement interrompu (SIGHUP)\n"
                                              : "Erreur : traitement interrompu (SIGTERM)\n");
      ::close(fd);
      if (run_log_error_name.ready.load(std::memory_order_acquire)) ::rename(run_log.path, run_log_error_name.path);
    }
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kStopSignals) sigaddset(&set, signal_number);
  return set;
}

}  // namespace

void install_interruption_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = on_stop;
    action.sa_mask = stop_signals();
    for (int signal_number : kStopSignals) ::sigaction(signal_number, &action, nullptr);
    // A closed pipe or a file-size limit makes the write fail (EPIPE, EFBIG), which the
    // run reports as an error of its own; by default either signal would kill the
    // process and leave its temporary files and its running log behind.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
  });
}

StopsHeld::StopsHeld() {
  sigset_t held = stop_signals();
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

StopsHeld::~StopsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void remember_temporary_file(const std::string& native_path) {
  std::lock_guard lock(slots_mutex);
  for (Slot& slot : temporary_slots)
    if (!slot.ready.load(std::memory_order_acquire)) {
      fill(slot, native_path);
      return;
    }
}

void forget_temporary_file(const std::string& native_path) {
  std::lock_guard lock(slots_mutex);
  for (Slot& slot : temporary_slots)
    if (slot.ready.load(std::memory_order_acquire) && native_path == slot.path)
      slot.ready.store(false, std::memory_order_release);
}

void remember_run_log(const std::string& native_path, const std::string& error_name) {
  std::lock_guard lock(slots_mutex);
  run_log.ready.store(false, std::memory_order_release);
  run_log_error_name.ready.store(false, std::memory_order_release);
  if (native_path.empty()) return;
  fill(run_log_error_name, error_name);
  fill(run_log, native_path);
}

}  // namespace host
