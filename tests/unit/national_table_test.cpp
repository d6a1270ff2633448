// The built-in upper-case table of code page 437, entry by entry.

#include <gtest/gtest.h>

#include "program/national.h"

namespace {

TEST(NationalTable, EveryCharacter) {
  tvx::program::SetUpNationalUpperCase();
  // 0x80 … 0xA5 as the table lists them.
  const uint8_t expected[38] = {
      0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49,
      0x49, 0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99,
      0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,
  };
  for (int c = 0; c < 256; ++c) {
    int want = c;
    if (c >= 'a' && c <= 'z') want = c - 32;
    else if (c >= 0x80 && c <= 0xA5) want = expected[c - 0x80];
    EXPECT_EQ(tvx::program::NationalUpperCase(uint8_t(c)), want) << std::hex << c;
  }
  char text[] = "m\x81nchen caf\x82 \xA4o\xA6";
  tvx::program::NationalUpperCase(text);
  EXPECT_STREQ(text, "M\x9AN" "CHEN CAFE \xA5O\xA6");
}

}  // namespace
