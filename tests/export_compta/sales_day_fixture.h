// A small head office for the accounting export tests: store 12 on 4 June 2010 with two
// tills (till 3 without banking), a member ticket with a return and change given, a
// ticket without lines, four payment types; and the lines its export must give.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "export_compta/checksum.h"
#include "host/base/cp1252.h"
#include "host/library/data_library.h"
#include "host/store/record_json.h"
#include "host/store/records.h"
#include "tests/temp_office.h"

namespace testing_support {

inline const char* kSalesDayJson = R"({
  "MAGASIN": [{"CODE_MAG": 12, "NOM": "Lyon Part-Dieu"}, {"CODE_MAG": 15, "NOM": "Grenoble"}],
  "ENTVTE": [
    {"NO_ENT": 1, "DATE_ENT": "2010-06-04", "CODE_MAG": 12, "ETAT": 2},
    {"NO_ENT": 2, "DATE_ENT": "2010-06-05", "CODE_MAG": 12, "ETAT": 2}
  ],
  "DEBIT": [
    {"NO_DEBIT": 10, "NO_ENT": 1, "CAISSE": 1, "NO_TICKET": 123, "RENDU": "1.20",
     "TYPE_REG1": "ESP", "MONTANT1": "20.00", "TYPE_REG2": "CB", "MONTANT2": "11.50",
     "NO_CLIENT": 5000, "NO_MEMBRE": 1},
    {"NO_DEBIT": 11, "NO_ENT": 1, "CAISSE": 1, "NO_TICKET": 124},
    {"NO_DEBIT": 12, "NO_ENT": 1, "CAISSE": 3, "NO_TICKET": 7,
     "TYPE_REG1": "CHQ", "MONTANT1": "20.00", "TYPE_REG2": "BA", "MONTANT2": "15.00",
     "TYPE_REG3": "ESP", "MONTANT3": "0", "TYPE_REG4": "AV", "MONTANT4": "-5.00"},
    {"NO_DEBIT": 20, "NO_ENT": 2, "CAISSE": 1, "NO_TICKET": 1, "TYPE_REG1": "ESP", "MONTANT1": "30.00"}
  ],
  "DETVTE": [
    {"NO_DETVTE": 100, "NO_DEBIT": 10, "QTE": 2, "PV": "19.90", "PVT": "39.80", "CODE_EAN": 3612345678901,
     "CODE_RFS": "12", "HEURE": "10:31:05"},
    {"NO_DETVTE": 101, "NO_DEBIT": 10, "QTE": -1, "PV": "9.50", "PVT": "-9.50", "CODE_EAN": 9999999999999,
     "CODE_RFS": "ACC", "HEURE": "10:31:30"},
    {"NO_DETVTE": 102, "NO_DEBIT": 12, "QTE": 1, "PV": "30.00", "PVT": "30.00", "CODE_EAN": 3612345678901,
     "CODE_RFS": "12", "HEURE": "11:00:00"},
    {"NO_DETVTE": 200, "NO_DEBIT": 20, "QTE": 1, "PV": "30.00", "PVT": "30.00", "CODE_EAN": 3612345678901,
     "CODE_RFS": "12", "HEURE": "09:15:00"}
  ],
  "MEMBRE": [{"NO_CLIENT": 5000, "NO_MEMBRE": 1, "NO_CARTE": 2900000001037, "NOM": "Lefèvre", "PRENOM": "Gaëlle"}],
  "EANART": [{"EAN13": 3612345678901, "NO_CRITMOD": 1001, "TAILLE": 2}],
  "ARTICLE": [{"NO_ART": 1, "NO_CRITMOD": 1001, "TAILLE": 2, "CODE_MAG": 12}],
  "BANK": [{"NO_ENT": 1, "CAISSE": 1, "MONTANT": 1250.75}, {"NO_ENT": 2, "CAISSE": 1, "MONTANT": 30.0}]
})";

// The block of the day NO_ENT 1, as the accounting side must receive it.
inline std::vector<std::string> expected_day_lines() {
  return {
      "E;20100604;012",
      host::cp("D;01;0000000123;2900000001037;Lefèvre;Gaëlle"),
      "A;000002;0000001990;0000003980;3612345678901;2000001001028;12 ;10:31:05",
      "A;-00001;0000000950;-000000950;2000000000008;2000000000008;ACC;10:31:30",
      "R;RE ;-000000120",
      "R;ESP;0000002000",
      "R;CB ;0000001150",
      "D;01;0000000124;0;;",
      "B;RB ;0000125075",
      "D;03;0000000007;0;;",
      "A;000001;0000003000;0000003000;3612345678901;2000001001028;12 ;11:00:00",
      "R;CHQ;0000002000",
      "R;BA ;0000001500",
      "R;AV ;-000000500",
  };
}

// Loads a JSON document of records, failing the test when it does not load.
inline void load_json(const std::string& text) {
  host::LoadResult r = host::load_records(nlohmann::json::parse(text));
  ASSERT_TRUE(r.ok) << r.error;
}

// The files the export reads, opened through their use counters, and the checksum table.
inline void open_export_files() {
  for (host::RecordFile* f : {&host::ARTICLE, &host::BANK, &host::DEBIT, &host::DETVTE, &host::EANART, &host::ENTVTE,
                              &host::MAGASIN, &host::MEMBRE})
    host::use_file(*f);
  host::CheckOpen(host::CONTROLEXPORT, 1);
}

// Puts the sales day NO_ENT into the ENTVTE buffer.
inline void select_day(uint32_t no_ent) {
  host::EV.NO_ENT = no_ent;
  host::ENTVTE.get(host::EV_K_NO_ENT);
}

// The file's lines, split at CRLF.
inline std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CRLF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace testing_support

namespace testing_support {

// Closes what open_export_files opened.
inline void close_export_files() {
  for (host::RecordFile* f : {&host::ARTICLE, &host::BANK, &host::DEBIT, &host::DETVTE, &host::EANART, &host::ENTVTE,
                              &host::MAGASIN, &host::MEMBRE})
    host::release_file(*f);
  host::CONTROLEXPORT.close();
}

}  // namespace testing_support
