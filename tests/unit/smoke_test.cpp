#include <gtest/gtest.h>

#include "platform/display.h"

// The key codes other code relies on.
TEST(KeyCodes, ExtendedKeysAreScanCodeTimes256) {
  EXPECT_EQ(tvx::display::kKeyF1, 0x3B00);
  EXPECT_EQ(tvx::display::kKeyDelete, 0x5300);
}
