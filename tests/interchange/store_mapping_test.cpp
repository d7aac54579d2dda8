#include "interchange/store_mapping.h"

#include <gtest/gtest.h>

#include "host/base/cp1252.h"
#include "host/runtime/ini.h"
#include "host/window/headless.h"
#include "tests/temp_office.h"

namespace plugin {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs listed(std::string_view mapping) {
  std::vector<TLISTEDONNEES> list;
  RETURNLIST(mapping, list);
  Pairs out;
  for (const auto& e : list) out.emplace_back(e.ZABO.clipped(), e.FOURN.clipped());
  return out;
}

TEST(StoreMapping, TheCodeAStoreIsSentUnder) {
  const auto list = mapping_by_store("7\t00012\t17\t 42\t8\t12a\t9\t1234567");
  struct Case {
    int32_t store;
    int digits;
    bool found;
    int32_t code;
  };
  const Case cases[] = {
      {7, 5, true, 12},                           // leading zeros of the Code Fourn
      {17, 5, true, 42},                          // leading blanks of the Code Fourn
      {8, 5, false, -1},                          // not a number
      {9, 5, false, -1},                          // more digits than the file has room for
      {9, 7, true, 1234567}, {70, 5, false, -1},  // no entry: 7 is not 70
  };
  for (const Case& c : cases) {
    int32_t code = -1;
    EXPECT_EQ(mapped_code_of(list, c.store, c.digits, code), c.found) << c.store;
    if (c.found) {
      EXPECT_EQ(code, c.code) << c.store;
    }
  }
  // Sorted by Code Zabo, as the exports look their stores up.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].ZABO.clipped(), "17");
  EXPECT_EQ(list[3].ZABO.clipped(), "9");
}

TEST(ReturnList, ParsesPairsOfTabSeparatedTokens) {
  struct Case {
    std::string mapping;
    Pairs pairs;
  };
  const Case cases[] = {
      {"", {}},
      {"A\tB", {{"A", "B"}}},
      {"A\t", {}},
      {"A\t\t", {{"A", ""}}},
      {"\tB", {{"", "B"}}},
      {"a\tb", {{"A", "b"}}},                    // Code Zabo in capitals, Code Fourn as written
      {"A\tB   ", {{"A", "B"}}},                 // trailing blanks are not read
      {" a\t b", {{" A", " b"}}},                // leading blanks of a token remain
      {"A\tB\tC", {{"A", "B"}}},                 // a last Code Zabo alone is dropped
      {"1\t9\t2\t3", {{"2", "3"}, {"1", "9"}}},  // sorted by Code Fourn
      {host::cp("é\tx"), {{host::cp("É"), "x"}}},
      {std::string(90, 'z') + "\t1", {{std::string(80, 'Z'), "1"}}},  // cut to 80
  };
  for (const Case& c : cases) EXPECT_EQ(listed(c.mapping), c.pairs) << "\"" << c.mapping << "\"";
}

using MappingEditor = testing_support::TempOffice;

// Runs the editor on `mapping` with the script; returns the string afterwards.
std::string edit(std::string mapping, const std::string& script, std::vector<std::string>* messages = nullptr) {
  host::HeadlessBackend& h = host::install_headless();
  EXPECT_TRUE(h.add_script_text(script));
  SAISIELIST(mapping);
  EXPECT_TRUE(h.problems().empty()) << h.problems()[0];
  if (messages)
    for (const auto& m : h.messages()) messages->push_back(m.text);
  return mapping;
}

TEST_F(MappingEditor, EditsCellsAndWritesTheListBackSorted) {
  // Rows shown sorted: (A, 1), (B, 2). The first cell is being edited at once.
  std::string after = edit("b\t2\ta\t1",
                           "type EDIT c\n"    // row 1, column 1: A becomes C
                           "key EDIT Down\n"  // row 2, column 1
                           "key EDIT Tab\n"   // row 2, column 2
                           "type EDIT 20\n"
                           "key EDIT Tab\n"  // saving the last row's column 2 opens row 3
                           "type EDIT d\n"
                           "key EDIT Right\n"
                           "type EDIT 4\n"
                           "key EDIT ShiftTab\n"  // back to column 1 of row 3
                           "key EDIT Up\n"        // row 2, column 1
                           "key EDIT Enter\n"     // the edit field leaves the cell
                           "key PLIST Insert\n"   // and comes back on the column last edited
                           "set EDIT b\n"
                           "press OKBUTTON\n");
  EXPECT_EQ(after, "B\t20\tC\t1\tD\t4");
  // Cancel leaves the string as it was; the editor shows one empty row for no pairs.
  EXPECT_EQ(edit("X\t1", "type EDIT Y\npress CANCELBUTTON\n"), "X\t1");
  EXPECT_EQ(edit("", "press OKBUTTON\n"), "");
  EXPECT_EQ(host::GETINI("SaisieList", "BRW1::VER", "", "./zabowin.ini"), "11061600");
  EXPECT_EQ(host::GETINI("SaisieList", "BRW1::SAVE", "", "./zabowin.ini"), "1");
}

TEST_F(MappingEditor, CutsLongCodesAndDropsRowsWithABlankCode) {
  std::string zabo(30, 'q');
  EXPECT_EQ(edit(zabo + "\t1\tK\t\t\tM", "press OKBUTTON\n"), std::string(20, 'Q') + "\t1");
}

TEST_F(MappingEditor, AListTooLongKeepsTheEditorOpen) {
  // 60 pairs of 8 + 8 characters: 60 x 18 = 1080 characters, more than the 1000 the
  // string holds.
  std::string mapping;
  for (int i = 0; i < 60; ++i) {
    char pair[32];
    std::snprintf(pair, sizeof pair, "%sZ%07d\tF%07d", i ? "\t" : "", i, i);
    mapping += pair;
  }
  std::vector<std::string> messages;
  // Ok refuses; the rows are still there, the user cancels.
  std::string after = edit(mapping, "press OKBUTTON\npress CANCELBUTTON\n", &messages);
  EXPECT_EQ(after, mapping);
  EXPECT_EQ(messages, std::vector<std::string>{"Erreur liste tros longue"});
}

}  // namespace
}  // namespace plugin
