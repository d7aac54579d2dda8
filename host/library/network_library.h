// The host network library.
#pragma once

#include <functional>
#include <string>

namespace host {

// Tells the user that a run ended with errors and where its log is (the newest "E.INF"
// log under "LOG/"). Started on a thread of its own; nothing waits for it.
void REGARDER_ERREUR(std::string text);

// How REGARDER_ERREUR tells it: by default a message box naming the log; a front that
// tells a run's outcome its own way (the desk's summary box, with a button that opens
// the log) puts its own here, given the log's path. An empty function restores the box.
void set_error_notice(std::function<void(const std::string& log)> notice);

}  // namespace host
