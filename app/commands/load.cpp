// zabowin load FILE: records added from a JSON file, all or nothing. A relative FILE is
// taken from the folder zabowin was started in.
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

class LoadCommand : public Command {
 public:
  void add_options(CLI::App& c, CLI::App&) override {
    c.add_option("file", file_, "JSON file (relative: from the folder zabowin was started in)")->required();
  }
  int run() override {
    std::string path = from_launch_folder(file_);
    std::ifstream in(path);
    if (!in) return fail("cannot read " + path + ": " + std::strerror(errno));
    nlohmann::json document;
    try {
      document = nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error& e) {
      return fail(file_ + ": not valid JSON (" + e.what() + ")");
    }
    host::LoadResult r = host::load_records(document);
    if (!r.ok) return fail(file_ + ": " + r.error + "; nothing was loaded");
    std::cout << r.records << " records loaded from " << file_ << "\n";
    return 0;
  }

 private:
  std::string file_;
};

}  // namespace

std::unique_ptr<Command> make_load_command() { return std::make_unique<LoadCommand>(); }

}  // namespace app
