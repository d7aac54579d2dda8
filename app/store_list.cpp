/*
 * Parses store lists and store mappings typed on the command line. read_store_list turns items
 * such as "5" and "3-7" into flags of a selection array; read_mapping splits "7=12,8=13" into
 * pairs, which mapping_string joins with tabs and mapping_editor_rows counts back from such a tab
 * string.
 */
#include "app/store_list.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "plugin/store_selection.h"

namespace app {
namespace {

// Reads a whole number that fills `text` exactly.
bool whole(std::string_view text, int& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The end check rejects trailing text: "12a" fails, and from_chars accepts a leading minus, so
  // "-3" reads as -3.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool read_store_list(const std::string& list, uint8_t* tmag, std::string& error) {
  // Cleared first; on failure the stores of the items before the bad one stay set.
  std::fill(tmag, tmag + plugin::kStoreSelectionSize, 0);
  std::string_view rest(list);
  if (rest.empty()) return error = "the store list is empty", false;
  while (true) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    // The dash is sought from the second character, so a leading minus is a sign, not a range:
    // "-3" is one item, later refused as below 0.
    size_t dash = item.find('-', 1);
    int low = 0, high = 0;
    bool read = dash == std::string_view::npos ? whole(item, low) && whole(item, high)
                                               : whole(item.substr(0, dash), low) && whole(item.substr(dash + 1), high);
    // An empty item, as in "1,,2" or a trailing comma, fails the whole list, as does a reversed
    // range such as "7-3".
    if (!read || low > high) return error = "bad store list item \"" + std::string(item) + "\" in " + list, false;
    if (low < 0 || high >= plugin::kStoreSelectionSize)
      return error = "store codes go from 0 to 999: " + std::string(item), false;
    for (int c = low; c <= high; ++c) tmag[c] = 1;
    if (comma == std::string_view::npos) return true;
    rest.remove_prefix(comma + 1);
  }
}

bool read_mapping(const std::string& typed, std::vector<std::pair<std::string, std::string>>& pairs,
                  std::string& error) {
  pairs.clear();
  std::string_view rest(typed);
  // An empty mapping gives no pairs and succeeds, unlike an empty store list.
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    size_t equals = item.find('=');
    // Refused: no "=", nothing before or after it ("=7", "7="), or a tab, which would break the
    // tab-separated mapping string. "7=1=2" is accepted as the pair 7 and "1=2".
    if (equals == 0 || equals == std::string_view::npos || equals + 1 == item.size() ||
        item.find_first_of("\t") != std::string_view::npos)
      return error = "bad mapping item \"" + std::string(item) + "\" (write CODE=CODE, as 7=12)", false;
    pairs.emplace_back(item.substr(0, equals), item.substr(equals + 1));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return true;
}

std::string mapping_string(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  // {7,12},{8,13} gives "7\t12\t8\t13".
  for (const auto& [zabo, fourn] : pairs) out += (out.empty() ? "" : "\t") + zabo + "\t" + fourn;
  return out;
}

int mapping_editor_rows(const std::string& mapping) {
  // Pairs complete at every second tab, and at the end when a Code Fourn is pending.
  int pairs = 0;
  bool fourn = false;
  std::string_view text(mapping);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  size_t token = 0;
  for (char c : text) {
    if (c != '\t') {
      ++token;
      continue;
    }
    // "7\t12\t8\t13": the second tab closes the first pair; after the third, "13" is pending and
    // closes the second at the end. "7\t12\t8\t" ends with nothing pending, so 1.
    if (fourn) ++pairs;
    fourn = !fourn;
    token = 0;
  }
  if (fourn && token > 0) ++pairs;
  return pairs > 0 ? pairs : 1;
}

}  // namespace app
