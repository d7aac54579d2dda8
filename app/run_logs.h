// The run logs of the head office (LOG/ of the data folder), for the command line.
#pragma once

#include <string>

namespace app {

// Lists the logs, newest first: when the run started, its outcome (ok, errors, or
// running: a log not yet renamed, its run going on or killed) and its title (what the
// run was and the days and stores it covered, kept by the front that ran it; else the
// log's first line). With `json`, as one JSON object {"logs": [{name, path, started,
// outcome, title, covered, command}]}. Returns the exit status.
int print_run_logs(bool json);
// Prints the text of one log: the newest (`name` empty), or the log whose name is or
// begins with `name` ("20100604-093015-001"). Exit status 1 when there is none.
int print_run_log(const std::string& name);

}  // namespace app
