// The text helpers every layer shares.

#include <gtest/gtest.h>

#include <cstdlib>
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

// Every byte: the digit's value where strtol takes it as one hex digit.
TEST(HexDigitValue, EveryByte) {
  for (int b = 0; b < 256; ++b) {
    const char text[2] = {char(b), 0};
    char* end = nullptr;
    const long v = std::strtol(text, &end, 16);
    const bool digit = b != 0 && end == text + 1 && b != '+' && b != '-';
    EXPECT_EQ(base::HexDigitValue(char(b)), digit ? int(v) : -1) << b;
  }
}

TEST(TextUtil, TrimsKeepTheirOwnSets) {
  // Blanks are space and tab only; white space is the script's six.
  EXPECT_EQ(base::TrimBlanks(" \t a b\t "), "a b");
  EXPECT_EQ(base::TrimBlanks("\ra\n"), "\ra\n");
  EXPECT_EQ(base::TrimWhiteEnd("  a \t\r\n\v\f"), "  a");
  EXPECT_EQ(base::TrimWhiteEnd(" \t"), "");
}

TEST(TextUtil, CaseIgnoredForAsciiOnly) {
  EXPECT_TRUE(base::EqualsNoCase("Removable", "rEMOVABLE"));
  EXPECT_FALSE(base::EqualsNoCase("\x84", "\x8E"));  // code page 437 letters are not ASCII
  EXPECT_TRUE(base::EndsWithNoCase("x At End", " at end"));
  EXPECT_FALSE(base::EndsWithNoCase("End", " At End"));
  EXPECT_TRUE(base::ContainsNoCase("Procedure MyHelp", "myhelp"));
  EXPECT_FALSE(base::ContainsNoCase("ab", "abc"));
  EXPECT_EQ(base::AsciiLowerText("DISK1.001 \x8E"), "disk1.001 \x8E");
  EXPECT_EQ(base::AsciiUpperText("disk1.001 \x84"), "DISK1.001 \x84");
}

}  // namespace
