// Store lists as typed on the command line: "1,5,12" and ranges "3-7".
#pragma once

#include <cstdint>
#include <string>

namespace app {

// Fills the 1,000-element selection array (store code c at element c, counted from 0)
// with 1 for every listed store and 0 elsewhere. False, with `error` naming the bad item,
// when the list is malformed or names a store outside 0 to 999.
bool read_store_list(const std::string& list, uint8_t* tmag, std::string& error);

}  // namespace app
