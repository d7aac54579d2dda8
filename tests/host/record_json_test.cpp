/*
 * Checks that a JSON document mapping host file names to arrays of records loads into the store
 * through load_records and comes back through dump_records. Accented texts, dates, times and
 * decimals survive the round trip, with decimals dumped as text at their field's scale. A document
 * with any bad record loads nothing, and its error names the file, the zero-based record index and
 * the field.
 */
#include "host/store/record_json.h"

#include <gtest/gtest.h>

#include "host/base/error_state.h"
#include "host/store/records.h"
#include "tests/temp_office.h"

namespace host {
namespace {

using json = nlohmann::json;
using RecordJson = testing_support::TempOffice;

TEST_F(RecordJson, LoadAndDumpRoundTripAccentedTexts) {
  json doc = json::parse(R"({
    "MEMBRE": [{"NOM": "Lefèvre", "PRENOM": "Gaëlle", "NO_CARTE": 2900000001037, "NO_CLIENT": 5000, "NO_MEMBRE": 1}],
    "DETVTE": [{"CODE_MAG": 12, "DATE_VTE": "2010-06-04", "QTE": -2, "PV": 19.9, "PVT": "-39.80",
                "CODE_EAN": 3612345678901, "CODE_RFS": "12", "HEURE": "10:31:05", "LIB": "Évasion €", "NO_DEBIT": 7}],
    "BANK": [{"NO_ENT": 1, "CAISSE": 2, "MONTANT": 1250.75}]
  })");
  // The count covers every record of every file in the document: one each in MEMBRE, DETVTE and
  // BANK.
  LoadResult r = load_records(doc);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.records, 3u);
  MEMBRE.open();
  set_error(kRecordNotFound);  // an earlier lookup that failed does not empty the dump
  json members = dump_records(MEMBRE);
  EXPECT_EQ(members[0]["NOM"], "Lefèvre");
  EXPECT_EQ(members[0]["PRENOM"], "Gaëlle");
  EXPECT_EQ(members[0]["NO_CARTE"], 2900000001037);
  json lines = dump_records(DETVTE);
  EXPECT_EQ(lines[0]["DATE_VTE"], "2010-06-04");
  // A decimal given as the JSON number 19.9 dumps as the text "19.90", with two decimals.
  EXPECT_EQ(lines[0]["PV"], "19.90");
  EXPECT_EQ(lines[0]["PVT"], "-39.80");
  EXPECT_EQ(lines[0]["HEURE"], "10:31:05");
  EXPECT_EQ(lines[0]["LIB"], "Évasion €");
  EXPECT_EQ(lines[0]["CODE_RFS"], "12");
  // A field absent from the input dumps as 0.
  EXPECT_EQ(lines[0]["NO_DETVTE"], 0);
  // Loading the dump again gives the same records.
  lines[0]["NO_DETVTE"] = 1;  // a unique key: the copy needs its own number
  // The dumped array is wrapped again under its file name so that it can be loaded as a document.
  json again = {{"DETVTE", lines}};
  LoadResult again_result = load_records(again);
  ASSERT_TRUE(again_result.ok) << again_result.error;
  json both = dump_records(DETVTE);
  // Once the copy's own key number is zeroed, the key is the only field that could differ between
  // the two rows.
  both[1]["NO_DETVTE"] = 0;
  EXPECT_EQ(both[0], both[1]);
}

TEST_F(RecordJson, BadInputLoadsNothingAndSaysWhere) {
  struct Case {
    const char* document;
    const char* error;
  };
  // Each bad record but the DEBIT one follows a valid record 0, so the error points at record 1.
  const Case cases[] = {
      {R"({"NOPE": [{}]})", "unknown host file NOPE"},
      {R"({"ENTVTE": [{"NO_ENT": 1}, {"COLOUR": 1}]})", "ENTVTE record 1: unknown field COLOUR"},
      {R"({"ENTVTE": [{"NO_ENT": 1}, {"LIBELLE": "123456789012345678901234567890123"}]})",
       "ENTVTE record 1, field LIBELLE: the text is too long (33 characters, at most 32)"},
      {R"({"ENTVTE": [{"NO_ENT": 1}, {"LIBELLE": "日本"}]})",
       "ENTVTE record 1, field LIBELLE: the text cannot be written in Windows-1252"},
      {R"({"ENTVTE": [{"NO_ENT": 1}, {"DATE_ENT": "2010-02-30"}]})",
       "ENTVTE record 1, field DATE_ENT: not a valid date (YYYY-MM-DD)"},
      {R"({"ENTVTE": [{"NO_ENT": 1}, {"CODE_MAG": 70000}]})",
       "ENTVTE record 1, field CODE_MAG: the value does not fit the field"},
      {R"({"DEBIT": [{"RENDU": "1.234"}]})",
       "DEBIT record 0, field RENDU: \"1.234\" is not a number with at most 2 decimals"},
      {R"({"ENTVTE": [{"NO_ENT": 1}, {"NO_ENT": 1}]})", "ENTVTE record 1: Creates Duplicate Key"},
  };
  for (const auto& c : cases) {
    LoadResult r = load_records(json::parse(c.document));
    EXPECT_FALSE(r.ok) << c.document;
    EXPECT_EQ(r.error, c.error);
    // Even the valid record 0 must be absent afterwards: a failed load keeps none of its records.
    EXPECT_EQ(dump_records(ENTVTE).size(), 0u) << c.document;
  }
}

}  // namespace
}  // namespace host
