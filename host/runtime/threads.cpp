/*
 * Keeps every thread that START creates in one process-wide list guarded by a mutex, so that
 * join_started_threads() or, at exit, the list's destructor can wait for them.
 */
#include "host/runtime/threads.h"

#include <mutex>
#include <thread>
#include <vector>

#include "host/base/globals.h"

namespace host {

int32_t GlobalRequest = 0;
int32_t GlobalResponse = 0;

namespace {

struct StartedThreads {
  std::mutex mutex;
  std::vector<std::thread> threads;
  ~StartedThreads() {
    for (auto& t : threads)
      if (t.joinable()) t.join();
  }
};

StartedThreads& started() {
  // Built on first use, so START works even during static initialisation.
  static StartedThreads s;
  return s;
}

}  // namespace

void START(std::function<void(std::string)> procedure, std::string argument) {
  StartedThreads& s = started();
  std::lock_guard lock(s.mutex);
  s.threads.emplace_back([procedure = std::move(procedure), argument = std::move(argument)] { procedure(argument); });
}

void join_started_threads() {
  std::vector<std::thread> threads;
  {
    StartedThreads& s = started();
    std::lock_guard lock(s.mutex);
    // Swapping under the lock and joining outside it lets a running thread call START without a
    // deadlock; threads started during the join wait for a later call or the destructor.
    threads.swap(s.threads);
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

}  // namespace host
