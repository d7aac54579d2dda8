// The host network library.
#pragma once

#include <string>

namespace host {

// Tells the user that a run ended with errors and where its log is (the newest "E.INF"
// log under "LOG/"). Started on a thread of its own; nothing waits for it.
void REGARDER_ERREUR(std::string text);

}  // namespace host
