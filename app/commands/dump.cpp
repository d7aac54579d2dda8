// zabowin dump FILE: a host file's records as JSON, in record order.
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

class DumpCommand : public Command {
 public:
  void add_options(CLI::App& c, CLI::App&) override {
    c.add_option("file", file_, "Host file name (ENTVTE, DEBIT, DETVTE, ...)")->required();
  }
  int run() override {
    host::RecordFile* f = host::RecordFile::find(file_);
    if (!f) return fail("unknown host file " + file_, 2);
    nlohmann::json records = host::dump_records(*f);
    // Part of the records is never printed as if it were the file.
    if (host::ERRORCODE() != 0)
      return fail(std::string("cannot read ") + table_name(*f) + ": " + host::to_utf8(host::ERROR()));
    std::cout << records.dump(1) << "\n";
    return 0;
  }

 private:
  std::string file_;
};

}  // namespace

std::unique_ptr<Command> make_dump_command() { return std::make_unique<DumpCommand>(); }

}  // namespace app
