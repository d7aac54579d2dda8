// The run logs of the head office (LOG/ of the data folder), for the command line.
#pragma once

namespace app {

// Lists the logs, newest first: when the run started, its outcome (ok, errors, or
// running: a log not yet renamed, its run going on or killed) and its title (the first
// line). With `last_only`, prints the newest log's text instead. Returns the exit status.
int print_run_logs(bool last_only);

}  // namespace app
