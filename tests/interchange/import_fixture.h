// The head office and the file of the import tests: reference articles, one sales day
// of store 12, and a fixture that imports lines and reads the run's log.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/base/error_state.h"
#include "host/base/globals.h"
#include "host/library/log_library.h"
#include "host/runtime/paths.h"
#include "host/store/record_json.h"
#include "host/window/headless.h"
#include "plugin/procedures.h"
#include "tests/export_compta/sales_day_fixture.h"

namespace plugin {

using namespace host;
using json = nlohmann::json;

// The articles this office knows: bar code 3612345678901 (and its internal code) is
// model 7 of sub-family "12"; bar code 3000000000002 has a criterion without a model.
inline constexpr const char* kReference = R"({
  "MAGASIN": [{"CODE_MAG": 12, "NOM": "Lyon"}],
  "SOUS_FAMILLE": [{"CODE_RFS": "12", "LIBELLE": "Chaussures"}, {"CODE_RFS": "ACC", "LIBELLE": "Accessoires"},
                   {"CODE_RFS": "DEF", "LIBELLE": "Divers"}],
  "MODELE": [{"NO_MODELE": 7, "CODE_RFS": "12", "LIBELLE": "Derby"}],
  "CRITMOD": [{"NO_CRITMOD": 1001, "NO_MODELE": 7}, {"NO_CRITMOD": 1002, "NO_MODELE": 8}],
  "EANART": [{"EAN13": 3612345678901, "NO_CRITMOD": 1001, "TAILLE": 2},
             {"EAN13": 2000001001028, "NO_CRITMOD": 1001, "TAILLE": 2},
             {"EAN13": 3000000000002, "NO_CRITMOD": 1002, "TAILLE": 1}]
})";

// 4 June, store 12, till 1: ticket 5 (a sale of two pairs with 0.50 change given, a
// return, a line of an unknown bar code) and ticket 6 without lines.
inline const std::vector<std::string> kFile = {
    "04/06/2010;00012;1;5;3;0.5;ESP;20;CB;12.5;;0;;0;4;2;19.9;39.8;9.95;12;2000001001028;3612345678901;10:31:05;"
    "Ticket 5;Derby 012;1",
    "04/06/2010;00012;1;5;3;0.5;ESP;20;CB;12.5;;0;;0;0;-1;9.9;-9.9;6;ACC;0;3612345678901;10:32:00;Ticket 5;Retour;2",
    "04/06/2010;00012;1;5;3;0.5;ESP;20;CB;12.5;;0;;0;0;1;2.1;2.1;0;ACC;0;9999999999999;10:33:00;Ticket 5;Lacets;3",
    "04/06/2010;00012;1;6;0;0;;0;;0;;0;;0;0;0;0;0;0;;0;0;00:00:00;;;0",
};

class Import : public testing_support::TempOffice {
 protected:
  void SetUp() override {
    TempOffice::SetUp();
    testing_support::load_json(kReference);
    install_headless();
    log_ = LOGBOTNAMEFILE();
  }
  void write(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream out(name, std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
  }
  // Imports the lines; returns the error flag.
  uint8_t import(const std::vector<std::string>& lines, uint8_t stock = 1, uint8_t keep_rfs = 0,
                 const char* rfs = "DEF") {
    write("in.txt", lines);
    uint8_t error = 0;
    IMPORTVENTE("in.txt", rfs, stock, keep_rfs, error, 0, 0);
    return error;
  }
  json dump(RecordFile& f) { return dump_records(f); }
  // The log lines written since the last call.
  std::vector<std::string> new_log_lines() {
    std::string text = read_file(native_path(log_));
    std::vector<std::string> lines;
    size_t start = seen_, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    seen_ = start;
    return lines;
  }
  std::string log_;
  size_t seen_ = 0;
};

}  // namespace plugin
