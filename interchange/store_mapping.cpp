// RETURNLIST and the store mapping string: its pairs, and the code a store is sent under.
#include "interchange/store_mapping.h"

#include <algorithm>

#include "host/base/cp1252.h"

namespace plugin {

std::vector<std::pair<std::string, std::string>> parse_mapping(std::string_view DONNEES, size_t max_token) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string BUFF;
  std::string zabo;
  bool BASCUL = false;
  for (char c : host::clip(DONNEES)) {
    if (c != '\t') {
      if (BUFF.size() < max_token) BUFF += c;
    } else if (!BASCUL) {
      zabo = host::upper(BUFF);
      BASCUL = true;
      BUFF.clear();
    } else {
      pairs.emplace_back(zabo, BUFF);
      BASCUL = false;
      BUFF.clear();
    }
  }
  // A last Code Fourn completes its pair; a last Code Zabo alone is dropped.
  if (!BUFF.empty() && BASCUL) pairs.emplace_back(zabo, BUFF);
  return pairs;
}

void RETURNLIST(std::string_view DONNEES, std::vector<TLISTEDONNEES>& LISTEDONNEES) {
  LISTEDONNEES.clear();
  for (auto& [zabo, fourn] : parse_mapping(DONNEES, 255)) {
    TLISTEDONNEES entry;
    entry.ZABO = zabo;
    entry.FOURN = fourn;
    LISTEDONNEES.push_back(entry);
  }
  std::stable_sort(LISTEDONNEES.begin(), LISTEDONNEES.end(),
                   [](const TLISTEDONNEES& a, const TLISTEDONNEES& b) { return a.FOURN.view() < b.FOURN.view(); });
}

std::vector<TLISTEDONNEES> mapping_by_store(std::string_view MAPMAG) {
  std::vector<TLISTEDONNEES> list;
  RETURNLIST(MAPMAG, list);
  std::stable_sort(list.begin(), list.end(),
                   [](const TLISTEDONNEES& a, const TLISTEDONNEES& b) { return a.ZABO.view() < b.ZABO.view(); });
  return list;
}

bool mapped_code_of(const std::vector<TLISTEDONNEES>& list, int32_t store, int max_digits, int32_t& code) {
  const std::string zabo = std::to_string(store);
  auto entry = std::find_if(list.begin(), list.end(), [&](const TLISTEDONNEES& e) { return e.ZABO.clipped() == zabo; });
  return entry != list.end() && mapped_store_code(entry->FOURN.view(), max_digits, code);
}

bool mapped_store_code(std::string_view FOURN, int max_digits, int32_t& code) {
  // The mapping list keeps a Code Fourn's leading blanks (" 12"); the code is the number.
  FOURN = host::clip(host::strip_leading(FOURN));
  if (FOURN.empty() || FOURN.size() > size_t(max_digits)) return false;
  code = 0;
  for (char c : FOURN) {
    if (c < '0' || c > '9') return false;
    code = code * 10 + (c - '0');
  }
  return true;
}

}  // namespace plugin
