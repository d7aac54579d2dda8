// The help of zabowin: the commands in groups with an example each, every line within
// 100 columns, no parser jargon; the same text as a man page and a bash completion.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

namespace app {

// The formatter CLI11 uses for `zabowin --help` and `zabowin CMD --help`.
std::shared_ptr<CLI::FormatterBase> help_formatter();

// The help of one command, or of zabowin itself when `command` is empty; "" when there is
// no such command.
std::string command_help(const CLI::App& cli, const std::string& command);

// The manual page (roff), made from the same texts.
std::string man_page(const CLI::App& cli);

// A bash completion script for the commands and their options.
std::string bash_completion(const CLI::App& cli);

}  // namespace app
