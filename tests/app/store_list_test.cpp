#include "app/store_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace app {
namespace {

TEST(StoreList, ReadsCodesAndRanges) {
  uint8_t tmag[1000];
  std::string error;
  ASSERT_TRUE(read_store_list("12,3-5,0,999", tmag, error)) << error;
  std::vector<int> on;
  for (int c = 0; c < 1000; ++c)
    if (tmag[c]) on.push_back(c);
  EXPECT_EQ(on, (std::vector<int>{0, 3, 4, 5, 12, 999}));

  const char* bad[] = {"", "1,,2", "3x", "3-", "-3", "7-5", "1000", "5-1000", "a"};
  for (const char* list : bad) {
    error.clear();
    EXPECT_FALSE(read_store_list(list, tmag, error)) << list;
    EXPECT_FALSE(error.empty()) << list;
  }
  read_store_list("1000", tmag, error);
  EXPECT_EQ(error, "store codes go from 0 to 999: 1000");
  read_store_list("1,,2", tmag, error);
  EXPECT_EQ(error, "bad store list item \"\" in 1,,2");
}

}  // namespace
}  // namespace app
