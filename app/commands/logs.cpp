// zabowin logs [--last | NAME] [--json]: the run logs, newest first, with their outcome
// and title; or the text of one.
#include "app/command.h"
#include "app/run_logs.h"

namespace app {
namespace {

class LogsCommand : public Command {
 public:
  void add_options(CLI::App& c, CLI::App&) override {
    c.add_option("name", name_, "Print this log instead (its name, or its first characters: 20100604-093015-001)");
    c.add_flag("--last", last_, "Print the newest log instead");
    c.add_flag("--json", json_,
               "Print the list as one JSON object: {\"logs\": [{name, path, started, outcome, "
               "title, covered, command}]}");
  }
  int run() override {
    if (last_ || !name_.empty()) return print_run_log(name_);
    return print_run_logs(json_);
  }

 private:
  std::string name_;
  bool last_ = false;
  bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> make_logs_command() { return std::make_unique<LogsCommand>(); }

}  // namespace app
