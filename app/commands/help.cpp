// zabowin help [COMMAND] [--man | --completion]: the help of a command with an example,
// the manual page, or the bash completion script.
#include "app/help.h"

#include <iostream>

#include "app/command.h"
#include "app/command_support.h"
#include "app/completion.h"

namespace app {
namespace {

class HelpCommand : public Command {
 public:
  void add_options(CLI::App& c, CLI::App& program) override {
    program_ = &program;
    c.add_option("command", command_, "The command");
    c.add_flag("--man", man_, "Print the manual page (roff) instead");
    c.add_flag("--completion", completion_, "Print the bash completion script instead");
  }
  int run() override {
    if (man_)
      std::cout << man_page(*program_);
    else if (completion_)
      std::cout << bash_completion(*program_);
    else if (std::string text = command_help(*program_, command_); !text.empty())
      std::cout << text;
    else
      return fail("no command " + command_ + " (see zabowin --help)", 2);
    return 0;
  }

 private:
  CLI::App* program_ = nullptr;
  std::string command_;
  bool man_ = false, completion_ = false;
};

}  // namespace

std::unique_ptr<Command> make_help_command() { return std::make_unique<HelpCommand>(); }

}  // namespace app
