// Starting a procedure on a thread of its own (the host's START). Nothing waits for it,
// but the program joins every started thread before it exits, so that no thread runs
// while the process tears down.
#pragma once

#include <functional>
#include <string>

namespace host {

void START(std::function<void(std::string)> procedure, std::string argument);
// Waits for every thread started so far. Called at the program's end (and by tests).
void join_started_threads();

}  // namespace host
