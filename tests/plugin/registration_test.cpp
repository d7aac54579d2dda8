/*
 * Checks that ADD_PLUGINS registers three procedures with the host, in a fixed order with fixed
 * captions and numbers, and appends the same three again on every call. It also checks that the
 * built shared library exports exactly nine dynamic symbols, found by running nm on it and keeping
 * the last word of each line.
 */
#include "plugin/registration.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "host/library/data_library.h"
#include "tests/build_dir.h"

namespace plugin {
namespace {

TEST(Registration, ThreeEntriesInOrderEveryTime) {
  host::clear_registered_plugins();
  ADD_PLUGINS();
  ADD_PLUGINS();  // a second call registers them again
  const auto& e = host::registered_plugins();
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].procedure, "exportvteW");
  EXPECT_EQ(e[1].procedure, "GenerationDesFichier");
  EXPECT_EQ(e[2].procedure, "ImportationDesVenteS");
  // Each caption's length counts a trailing NUL byte, so the string is built with an explicit
  // length to keep that byte in the comparison.
  EXPECT_EQ(e[0].caption, std::string("Exportation des ventes [Format Comptabilit\xE9] \0", 46));
  EXPECT_EQ(e[1].caption, std::string("Exportation des ventes [Format Zabo] \0", 38));
  EXPECT_EQ(e[2].caption, std::string("Importation des ventes [Format Zabo] \0", 38));
  for (const auto& entry : e) {
    EXPECT_EQ(entry.real, 9.0);
    EXPECT_EQ(entry.integer, 1);
  }
  // Entry 3 repeats entry 0, so the second call appended the same order after the first three
  // rather than replacing them.
  EXPECT_EQ(e[3].procedure, "exportvteW");
}

TEST(Module, ExportsExactlyTheNineProcedures) {
  std::string command = "nm -D --defined-only " + testing_support::build_dir() + "/librevarevav_evov.so";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  std::array<char, 512> line;
  while (std::fgets(line.data(), line.size(), pipe)) {
    std::string l(line.data());
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    // The symbol name follows the last space on each line; with no space, rfind gives npos, npos +
    // 1 wraps to 0, and the whole line is kept.
    names.insert(l.substr(l.rfind(' ') + 1));
  }
  // A nonzero status means nm failed or was not found, so the name set would be meaningless.
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names, (std::set<std::string>{"ADD_PLUGINS", "EXPORTVTEW", "CONTROLEXPORTVTE", "EXPORTVENTE",
                                          "GENERATIONDESFICHIER", "IMPORTATIONDESVENTES", "IMPORTVENTE",
                                          "EXPORTVTESPORT2000", "EXPORTVENTESPORT2000"}));
}

}  // namespace
}  // namespace plugin
