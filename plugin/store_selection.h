// The store selection: an array of 1,000 bytes (element c + 1 stands for store code c)
// and its INI form, a string of 1,000 characters "0" or "1".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plugin {

constexpr int kStoreSelectionSize = 1000;

// Clears TMAG, then sets element i to 1 for every character i of PCHAINE that is "1".
// A shorter string leaves the remaining elements at 0.
void REMPLIRTABLEAU(std::string_view PCHAINE, uint8_t* TMAG);
// CHAINE becomes 1,000 characters: "0" for an element 0, "1" for any other value.
void ARRAYTOSTRING(std::string& CHAINE, const uint8_t* TMAG);

}  // namespace plugin
