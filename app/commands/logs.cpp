// zabowin logs [--last]: the run logs, newest first, with their outcome and title.
#include "app/command.h"
#include "app/run_logs.h"

namespace app {
namespace {

class LogsCommand : public Command {
 public:
  void add_options(CLI::App& c, CLI::App&) override { c.add_flag("--last", last_, "Print the newest log instead"); }
  int run() override { return print_run_logs(last_); }

 private:
  bool last_ = false;
};

}  // namespace

std::unique_ptr<Command> make_logs_command() { return std::make_unique<LogsCommand>(); }

}  // namespace app
