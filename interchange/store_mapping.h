// The store mapping list: which code the receiving side uses for each store of this
// head office.
//
// The mapping string holds tokens separated by tabs, taken in pairs: Code Zabo (the
// store code here, in capitals), then Code Fourn (the code to write for it). As the
// editor writes it: "7\t00012\t8\t00013", pairs sorted, no tab at either end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/text.h"

namespace plugin {

// One pair of the list (queue TLISTEDONNEES; fields "k_zabo" and "k_fourn").
struct TLISTEDONNEES {
  host::Text<80> ZABO;
  host::Text<80> FOURN;
};

// Parses the mapping string into LISTEDONNEES (emptied first): trailing blanks of the
// string are not read, empty tokens count, a last Code Zabo without its Code Fourn is
// dropped, codes are cut to 80 characters. Leaves the list sorted by Code Fourn.
void RETURNLIST(std::string_view DONNEES, std::vector<TLISTEDONNEES>& LISTEDONNEES);

// The pairs of a mapping string as the editor and RETURNLIST read them, tokens cut to
// `max_token` characters and Code Zabo in capitals, in the order of the string.
std::vector<std::pair<std::string, std::string>> parse_mapping(std::string_view DONNEES, size_t max_token);

// A Code Fourn usable as a store code of `max_digits` digits: 1 to max_digits digits,
// nothing else. A code that is not one would send a store's sales under store 0 or a
// broken code.
bool mapped_store_code(std::string_view FOURN, int max_digits, int32_t& code);

// The mapping list of a mapping string (RETURNLIST), sorted by Code Zabo: the store
// exports look their stores up by "+k_zabo".
std::vector<TLISTEDONNEES> mapping_by_store(std::string_view MAPMAG);

// The code `store` is sent under: the Code Fourn of its entry (Code Zabo = the store's
// digits without leading zeros), read by mapped_store_code. False when the store has no
// entry (`code` untouched) or its Code Fourn is not such a code.
bool mapped_code_of(const std::vector<TLISTEDONNEES>& list, int32_t store, int max_digits, int32_t& code);

// The editor's mapping string.
void SAISIELIST(std::string& PCHAINE);

}  // namespace plugin
