// The white-space helpers every layer shares.

#include <gtest/gtest.h>

#include <string>

#include "base/text_util.h"

using namespace tvx;

namespace {

TEST(FoldWhite, RunsLeadingAndTrailing) {
  EXPECT_EQ(base::FoldWhite("  a \t b\r\n c  "), "a b c");
  EXPECT_EQ(base::FoldWhite(" \t "), "");
  EXPECT_EQ(base::FoldWhite("abc"), "abc");
  std::string text = " x  y ";
  EXPECT_EQ(base::FoldWhiteInPlace(text.data(), text.size()), 3u);
  EXPECT_EQ(text.substr(0, 3), "x y");
}

}  // namespace
