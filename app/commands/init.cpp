// zabowin init: an empty head office, the database with every file.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "app/command.h"
#include "app/command_support.h"
#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/runtime/paths.h"
#include "host/store/record_json.h"
#include "host/store/record_store.h"
#include "host/store/records.h"

namespace app {
namespace {

class InitCommand : public Command {
 public:
  void add_options(CLI::App&, CLI::App&) override {}
  int run() override {
    if (!host::RecordStore::get()) return fail(host::ERROR());
    for (host::RecordFile* f : host::RecordFile::all())
      if (!f->create_storage()) return fail(std::string(f->name()) + ": " + host::ERROR());
    std::cout << "Head office ready: " << host::to_utf8(host::current_folder()) << "/zabowin.db\n";
    return 0;
  }
};

}  // namespace

std::unique_ptr<Command> make_init_command() { return std::make_unique<InitCommand>(); }

}  // namespace app
