// What the export benchmarks share: a demo head office in a temporary folder, a timer,
// and the sqlite3 command-line tool run on a query.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/demo_data.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/library/data_library.h"
#include "host/store/record_store.h"
#include "host/store/records.h"

namespace bench {

template <typename F>
double seconds(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A demo office of STORES DAYS TICKETS (arguments, default 20 90 120) until 30 June
// 2010, in a fresh temporary folder that becomes the current folder.
class BenchOffice {
 public:
  BenchOffice(int argc, char** argv, const char* name) {
    demo_.stores = argc > 1 ? std::atoi(argv[1]) : 20;
    demo_.days = argc > 2 ? std::atoi(argv[2]) : 90;
    demo_.tickets = argc > 3 ? std::atoi(argv[3]) : 120;
    demo_.until = *host::parse_date("2010-06-30");
    dir_ = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  ~BenchOffice() {
    host::RecordStore::close();
    std::filesystem::current_path("/");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool fill() {
    std::string error;
    if (!app::make_demo_data(demo_, made_, error)) {
      std::fprintf(stderr, "demo data: %s\n", error.c_str());
      return false;
    }
    std::printf("demo head office: %d stores, %d sales days, %d tickets, %d detail lines\n", made_.stores, made_.days,
                made_.tickets, made_.lines);
    return true;
  }
  const app::DemoOptions& options() const { return demo_; }

  // The stores of MAGASIN, and the mapping string that maps each to its own code.
  static std::string stores_mapped_to_themselves(std::vector<int32_t>& stores) {
    std::string mapping;
    host::use_file(host::MAGASIN);
    host::MAGASIN.set(host::MAG_K_CODE_MAG);
    for (host::MAGASIN.next(); host::ERRORCODE() == 0; host::MAGASIN.next()) {
      stores.push_back(host::MAG.CODE_MAG);
      mapping += (mapping.empty() ? "" : "\t") + std::to_string(host::MAG.CODE_MAG) + "\t" +
                 std::to_string(host::MAG.CODE_MAG);
    }
    host::release_file(host::MAGASIN);
    return mapping;
  }

  // Runs the sqlite3 tool on `query` into `output`; the time taken, or a negative value
  // when the tool failed.
  static double sqlite3_tool(const char* query, const char* output) {
    std::ofstream("query.sql") << query;
    int status = 0;
    double s =
        seconds([&] { status = std::system((std::string("sqlite3 zabowin.db < query.sql > ") + output).c_str()); });
    if (status != 0) {
      std::fprintf(stderr, "the sqlite3 tool failed (is it installed?)\n");
      return -1;
    }
    return s;
  }

 private:
  app::DemoOptions demo_;
  app::DemoSummary made_;
  std::filesystem::path dir_;
};

}  // namespace bench
