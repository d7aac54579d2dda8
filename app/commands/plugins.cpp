// zabowin plugins: the module loaded, and the menu entries it registers.
#include <iostream>

#include "app/command.h"
#include "app/command_support.h"
#include "app/module_loader.h"
#include "host/base/cp1252.h"
#include "host/library/data_library.h"

namespace app {
namespace {

class PluginsCommand : public Command {
 public:
  void add_options(CLI::App&, CLI::App&) override {}
  int run() override {
    std::string error;
    const Module* m = load_module(error);
    if (!m) return fail(error);
    // Emptied first, so the list shows only what this module's add_plugins registers.
    host::clear_registered_plugins();
    m->add_plugins();
    int n = 0;
    for (const host::PluginEntry& e : host::registered_plugins()) {
      std::string caption = e.caption;
      // At most one trailing NUL is dropped before the caption is converted to UTF-8 and printed.
      if (!caption.empty() && caption.back() == '\0') caption.pop_back();
      // Numbered from 1, in the order registered_plugins returns the entries.
      std::cout << ++n << ". " << host::to_utf8(caption) << "  ->  " << e.procedure << "\n";
    }
    return 0;
  }
};

}  // namespace

std::unique_ptr<Command> make_plugins_command() { return std::make_unique<PluginsCommand>(); }

}  // namespace app
