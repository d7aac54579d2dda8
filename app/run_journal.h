// The journal's words for a run: what the run was (the accounting export, the control,
// an interchange or DXR export, the import of a file, a dry run) and the days and stores
// it covered. The log's own first line cannot tell: the three exports write the same
// one. So each front that runs something (a command, a menu of the desk) keeps its words
// beside the run's log, in a hidden file "LOG/.NAME.run" (NAME: the log's name without
// its outcome, "20100604-093015-001"), as JSON: {"title", "covered", "command"}. The
// journal of the desk and `zabowin logs` read it; a log without one (an older run, a run
// of another program) is titled by its first line.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/run_facts.h"

namespace app {

// Keeps the journal's words for the run of `log` (any of its names, a host or a shown
// path). A failure to write them is ignored: the journal then shows the log's first
// line, and the run's outcome does not depend on its title.
void keep_journal_entry(const std::string& log, const std::string& command, const std::string& title,
                        const RunFacts& facts);

// "Exportation comptable", "Importation de VTEN...txt" ...: a run's title (UTF-8) by the
// command that made it; `import_file` names the file of an import.
std::string run_title(const std::string& command, bool dry_run, const std::string& import_file);

// The days and stores a run covered, for a person: "du 13/11/2026 au 12/12/2026,
// 5 magasins"; "" when it named none.
std::string covered_days(const RunFacts& facts);

// The journal's entry of the log named `name` in LOG/ (e.g. "20100604-093015-001_O.INF"):
// its title and what it covered, or null when none was kept.
nlohmann::json journal_entry(const std::string& name);
// The title the journal shows for the log `name` whose first line is `first_line`: the
// entry's title and what the run covered, else the first line.
std::string journal_title(const std::string& name, const std::string& first_line);

}  // namespace app
