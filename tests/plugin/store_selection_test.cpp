/*
 * Checks the round trip between a selection string and a byte array of kStoreSelectionSize
 * elements. REMPLIRTABLEAU sets element i to 1 where character i is '1' and clears every other
 * element. ARRAYTOSTRING writes '1' for any nonzero element and '0' otherwise.
 */
#include "plugin/store_selection.h"

#include <gtest/gtest.h>

namespace plugin {
namespace {

TEST(StoreSelection, StringAndArray) {
  uint8_t tmag[kStoreSelectionSize];
  std::fill(tmag, tmag + kStoreSelectionSize, 7);
  REMPLIRTABLEAU("", tmag);  // an INI key never written
  EXPECT_EQ(std::count(tmag, tmag + kStoreSelectionSize, 0), kStoreSelectionSize);

  // Only positions 1, 2, 5 and 8 hold '1'; the 'x', the blanks and the 'A' all count as
  // unselected.
  std::string padded = "0110x1 A1";
  padded.resize(kStoreSelectionSize, ' ');
  REMPLIRTABLEAU(padded, tmag);
  std::vector<int> on;
  for (int i = 0; i < kStoreSelectionSize; ++i)
    if (tmag[i]) on.push_back(i);
  EXPECT_EQ(on, (std::vector<int>{1, 2, 5, 8}));

  std::fill(tmag, tmag + kStoreSelectionSize, 0);
  tmag[0] = 1;  // store 0
  tmag[5] = 2;  // store 5, any value other than 0
  std::string s;
  ARRAYTOSTRING(s, tmag);
  EXPECT_EQ(s, "100001" + std::string(994, '0'));
  REMPLIRTABLEAU(s, tmag);
  EXPECT_EQ(tmag[5], 1);
  ARRAYTOSTRING(s, tmag);
  EXPECT_EQ(s.substr(0, 6), "100001");
  tmag[999] = 1;  // store 999
  ARRAYTOSTRING(s, tmag);
  EXPECT_EQ(s.back(), '1');
  EXPECT_EQ(s.size(), 1000u);
}

}  // namespace
}  // namespace plugin
