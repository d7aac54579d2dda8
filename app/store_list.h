// Store lists as typed on the command line: "1,5,12" and ranges "3-7".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace app {

// Fills the 1,000-element selection array (store code c at element c, counted from 0)
// with 1 for every listed store and 0 elsewhere. False, with `error` naming the bad item,
// when the list is malformed or names a store outside 0 to 999.
bool read_store_list(const std::string& list, uint8_t* tmag, std::string& error);

// A store mapping as typed: "7=12,8=13" (Code Zabo = Code Fourn), into its pairs. False,
// with `error` naming the bad item, when an item is not CODE=CODE.
bool read_mapping(const std::string& typed, std::vector<std::pair<std::string, std::string>>& pairs,
                  std::string& error);
// The mapping string of the pairs: Code Zabo, tab, Code Fourn, tab, ...
std::string mapping_string(const std::vector<std::pair<std::string, std::string>>& pairs);
// The number of rows the mapping editor shows for a mapping string (at least one).
int mapping_editor_rows(const std::string& mapping);
}  // namespace app
