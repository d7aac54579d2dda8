// Fuzz target: arbitrary bytes as an interchange file, through the line splitter and
// through the whole line handling of the import, on a small head office.
//
//   fuzz/run.sh SECONDS
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/store/record_json.h"
#include "host/store/record_store.h"
#include "host/store/records.h"
#include "host/window/headless.h"
#include "interchange/line_splitter.h"
#include "plugin/procedures.h"

namespace {

constexpr const char* kReference = R"({
  "MAGASIN": [{"CODE_MAG": 12, "NOM": "Lyon"}],
  "SOUS_FAMILLE": [{"CODE_RFS": "12"}, {"CODE_RFS": "ACC"}, {"CODE_RFS": "DEF"}],
  "MODELE": [{"NO_MODELE": 7, "CODE_RFS": "12"}],
  "CRITMOD": [{"NO_CRITMOD": 1001, "NO_MODELE": 7}, {"NO_CRITMOD": 1002, "NO_MODELE": 8}],
  "EANART": [{"EAN13": 3612345678901, "NO_CRITMOD": 1001, "TAILLE": 2},
             {"EAN13": 3000000000002, "NO_CRITMOD": 1002, "TAILLE": 1}]
})";

// A small head office in a folder of its own, made once per fuzzing process.
void prepare_office() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  std::string dir = (std::filesystem::temp_directory_path() / ("zabo-fuzz-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  if (!host::load_records(nlohmann::json::parse(kReference)).ok) std::abort();
  host::install_headless();
  host::LOGBOTNAMEFILE();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare_office();
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // The splitter on every line of the input.
  plugin::LineFields td;
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\n', start);
    std::string_view line = input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    plugin::FILTRE_DONNNE(line, td, ";");
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  // The import of the input as a file, with both stock modes; the office is emptied now
  // and then so that it stays small.
  static int runs = 0;
  { std::ofstream("fuzz.txt", std::ios::binary).write(input.data(), std::streamsize(input.size())); }
  uint8_t error = 0;
  plugin::IMPORTVENTE("fuzz.txt", "DEF", uint8_t(runs % 2), uint8_t((runs / 2) % 2), error, uint8_t((runs / 4) % 2), 0);
  if (++runs % 500 == 0)
    for (host::RecordFile* f : {&host::ENTVTE, &host::DEBIT, &host::DETVTE, &host::ARTICLE, &host::OBJECTIF}) {
      host::use_file(*f);
      f->remove();
      host::release_file(*f);
    }
  return 0;
}
