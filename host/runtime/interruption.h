// What a run leaves behind when the process is stopped by SIGINT, SIGTERM or SIGHUP
// (Ctrl-C, a scheduler's stop, a shutdown, a closed terminal).
//
// Export files are written under temporary names and published at the end of the run
// (host/published_file.h); the record store takes back every write not committed. What
// remains to be done when the process is stopped is done by the signal handler with
// async-signal-safe calls only: the temporary files still being written are removed,
// and the current run's log gets a closing "Erreur" line and its "E.INF" name, so that
// nothing looks like a finished or successful run. The signal is then raised again with
// its default action, so the exit status still tells the stop.
//
// A process killed outright (SIGKILL, power loss) cannot do this: its temporary files
// stay under their hidden temporary names, never under a final name, and its log is
// renamed by the next run that finds it (host/log_library.h).
#pragma once

#include <signal.h>

#include <string>

namespace host {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (once per process), and ignores
// SIGPIPE and SIGXFSZ so that a closed pipe or a file-size limit fails the write that
// met it instead of killing the process.
void install_interruption_handlers();

// Holds the stop signals for its lifetime: a stop that comes meanwhile is taken right
// after, when the held step (a commit and the rename that publishes its file) is whole.
class StopsHeld {
 public:
  StopsHeld();
  ~StopsHeld();
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A temporary file (native path) to remove if the process is stopped; forgotten once it
// is published or removed. At most 32 are remembered at once; beyond that a file is not
// removed on a stop, but it still never appears under a final name.
void remember_temporary_file(const std::string& native_path);
void forget_temporary_file(const std::string& native_path);

// The log of the run in progress (native path) and the name it takes when the run ends
// with errors; "" forgets it.
void remember_run_log(const std::string& native_path, const std::string& error_name);

}  // namespace host
