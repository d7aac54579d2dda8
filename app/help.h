// The help of zabowin: the commands in groups with an example each, every line within
// 100 columns, no parser jargon; the same text as a man page. The bash completion
// (app/completion.h) is made from the same table.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace app {

// A command as the help presents it.
struct CommandInfo {
  const char* name;
  const char* group;
  const char* example;
  // What the completion offers for the command's words that are not options, in order,
  // the last kind for every word after: files, tables, procedures, windows, commands,
  // none.
  const char* words = "";
};

// The commands of the help's table that `cli` has, with their parser entries, in the
// order of the overview (commands left out of the table, as the completion's helper, are
// not shown).
std::vector<std::pair<CommandInfo, const CLI::App*>> commands_of(const CLI::App& cli);

// The value an option takes, as the help shows it ("DATE", "DIR", "FILE"); "" for a flag.
std::string value_name(const CLI::Option* opt);

// The formatter CLI11 uses for `zabowin --help` and `zabowin CMD --help`.
std::shared_ptr<CLI::FormatterBase> help_formatter();

// The help of one command, or of zabowin itself when `command` is empty; "" when there is
// no such command.
std::string command_help(const CLI::App& cli, const std::string& command);

// The manual page (roff), made from the same texts.
std::string man_page(const CLI::App& cli);

}  // namespace app
