#include "host/base/cp1252.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(Cp1252, RoundTripsEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += char(b);
  EXPECT_EQ(from_utf8(to_utf8(all)), all);
  EXPECT_EQ(to_utf8("\xE9t\xE9 \x80"), "été €");
  EXPECT_EQ(cp("Comptabilité").size(), 12u);
}

TEST(Cp1252, RefusesWhatItCannotHold) {
  EXPECT_FALSE(from_utf8("日本"));
  EXPECT_FALSE(from_utf8("\xC3"));      // cut sequence
  EXPECT_FALSE(from_utf8("\xC0\xAF"));  // overlong
  EXPECT_EQ(from_utf8_lossy("a日b"), "a?b");
}

}  // namespace
}  // namespace host
