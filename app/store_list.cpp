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
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool read_store_list(const std::string& list, uint8_t* tmag, std::string& error) {
  std::fill(tmag, tmag + plugin::kStoreSelectionSize, 0);
  std::string_view rest(list);
  if (rest.empty()) return error = "the store list is empty", false;
  while (true) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    size_t dash = item.find('-', 1);
    int low = 0, high = 0;
    bool read = dash == std::string_view::npos ? whole(item, low) && whole(item, high)
                                               : whole(item.substr(0, dash), low) && whole(item.substr(dash + 1), high);
    if (!read || low > high) return error = "bad store list item \"" + std::string(item) + "\" in " + list, false;
    if (low < 0 || high >= plugin::kStoreSelectionSize)
      return error = "store codes go from 0 to 999: " + std::string(item), false;
    for (int c = low; c <= high; ++c) tmag[c] = 1;
    if (comma == std::string_view::npos) return true;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace app
