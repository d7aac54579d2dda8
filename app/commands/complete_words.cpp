// zabowin complete-words KIND: the words the bash completion offers, one a line, and
// nothing else: stores (the store codes of the head office in the data folder), windows
// (the window procedures, for open), procedures (every exported one, for call), tables
// (the host files, for dump). Not listed in the help: the completion script calls it.
// It never makes a head office, and prints nothing where there is none.
#include <iostream>

#include "app/command.h"
#include "app/module_loader.h"
#include "host/base/error_state.h"
#include "host/library/data_library.h"
#include "host/store/database_location.h"
#include "host/store/record_file.h"
#include "host/store/records.h"

namespace app {
namespace {

void print_stores() {
  if (!host::holds_records()) return;
  host::use_file(host::MAGASIN);
  host::MAGASIN.set(host::MAG_K_CODE_MAG);
  for (host::MAGASIN.next(); host::ERRORCODE() == 0; host::MAGASIN.next()) std::cout << host::MAG.CODE_MAG << "\n";
  host::release_file(host::MAGASIN);
}

// The exported procedures, or only those that open a window.
void print_procedures(bool windows_only) {
  std::string error;
  const Module* m = load_module(error);
  if (!m) return;
  for (const std::string& name : exported_names())
    if (!windows_only || window_procedure(*m, name)) std::cout << name << "\n";
}

class CompleteWordsCommand : public Command {
 public:
  void add_options(CLI::App& c, CLI::App&) override {
    c.add_option("kind", kind_, "stores, windows, procedures or tables")
        ->required()
        ->check(CLI::IsMember({"stores", "windows", "procedures", "tables"}));
  }
  int run() override {
    if (kind_ == "stores") print_stores();
    if (kind_ == "windows" || kind_ == "procedures") print_procedures(kind_ == "windows");
    if (kind_ == "tables")
      for (const host::RecordFile* f : host::RecordFile::all()) std::cout << f->name() << "\n";
    return 0;
  }

 private:
  std::string kind_;
};

}  // namespace

std::unique_ptr<Command> make_complete_words_command() { return std::make_unique<CompleteWordsCommand>(); }

}  // namespace app
