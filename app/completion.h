// The bash completion of zabowin, made from the command table and the help's: commands,
// their options, and for the words that take values what fits there: folders, file
// names (quoted by the shell when they hold blanks), the store codes of the head office
// named by -C (or the current folder), the module's procedures and windows, host files.
// The words that depend on the head office or the module come from
// `zabowin complete-words KIND`.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace app {

// The script, to be sourced by bash: defines _zabowin and binds it to zabowin.
std::string bash_completion(const CLI::App& cli);

}  // namespace app
