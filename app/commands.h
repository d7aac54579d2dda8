// The commands of zabowin: each parses its own options and runs on the data folder.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/demo_data.h"

namespace app {

// The one version of the program: the project's, given by the build (CMakeLists.txt).
inline constexpr const char* kVersion = ZABO_VERSION;

// Changes into the data folder, creating it when missing and `create`; prints why when
// it cannot.
bool enter_folder(const std::string& folder, bool create);
// True when the current folder holds a head office (its database); otherwise says so,
// naming `shown` as the folder and the command that makes one.
bool holds_head_office(const std::string& shown);

class Commands {
 public:
  void add_to(CLI::App& cli);
  // Runs the command that was given; returns the exit status.
  int run();

 private:
  int init();
  int load();
  int dump();
  int demo_data();
  int demo();
  int plugins();
  int call();
  int open();
  int export_accounting();
  int status();
  int control();
  int export_interchange();
  int export_dxr();
  int import_sales();
  int help();
  int demo_import(const std::string& here);
  // Runs a store-export window (interchange or DXR) from the options given.
  int store_export(const char* procedure, const char* section, const char* file_pattern,
                   const std::string& fields_script);

  // Reads --from, --to and --stores; false (with the reason printed) when one is bad.
  bool read_range(int32_t default_from, int32_t default_to, int32_t& from, int32_t& to, uint8_t* tmag);
  // A path typed on the command line, taken from the folder zabowin was started in.
  std::string from_launch_folder(const std::string& path) const;

  std::function<int()> chosen_;
  std::string file_;
  std::string procedure_;
  std::vector<std::string> arguments_;
  std::string script_;
  std::string until_;
  DemoOptions demo_;
  std::string launch_folder_;
  std::string from_, to_, stores_, dir_;
  bool skip_exported_ = false;
  bool save_ = false;  // keep the options in the windows' saved settings
  bool dry_run_ = false;
  bool last_ = false;
  bool man_ = false, completion_ = false;
  CLI::App* cli_ = nullptr;
  bool json_ = false;
  bool summary_ = false;
  std::string date_;
  int days_ = -1;
  std::vector<std::string> maps_;
  std::string idf_, company_;
  std::string rfs_;
  int keep_rfs_ = 0, stock_ = 0, auto_update_ = 0, zabo_barcodes_ = 0;  // +1 / -1 when given
};

}  // namespace app
