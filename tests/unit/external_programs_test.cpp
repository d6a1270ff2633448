// The option words that Run removes from its text wherever they stand.
#include <gtest/gtest.h>

#include "system/external_programs.h"

namespace tvx::system {
namespace {

TEST(RunWords, RemovedWhereverTheyStand) {
  const struct {
    const char* text;
    const char* left;
    bool quietly, noPrompt, useSecond, swapOut;
  } cases[] = {
      {"C:\\APPS\\QUIETLY.EXE", "C:\\APPS\\.EXE", true, false, false, false},
      {"SETUP /Q NoPrompt SwapOut NOFRAME", "SETUP /Q   ", false, true, false, true},
      // After a removal only the words behind it in the list are tried at the
      // same place, then the scan moves on: an earlier word directly behind
      // a later one, or a word repeated directly, stays once.
      {"usesecondquietly dir", "quietly dir", false, false, true, false},
      {"quietlyusesecond dir", " dir", true, false, true, false},
      {"quietlyquietly", "quietly", true, false, false, false},
      {"nopromptnoprompt", "noprompt", false, true, false, false},
      {"quietlynoprompt", "", true, true, false, false},
      {"noframe", "", false, false, false, false},
      {"quiet ly", "quiet ly", false, false, false, false},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    const RunWords w = RemoveRunWords(text);
    EXPECT_EQ(text, c.left) << c.text;
    EXPECT_EQ(w.quietly, c.quietly) << c.text;
    EXPECT_EQ(w.noPrompt, c.noPrompt) << c.text;
    EXPECT_EQ(w.useSecond, c.useSecond) << c.text;
    EXPECT_EQ(w.swapOut, c.swapOut) << c.text;
  }
}

}  // namespace
}  // namespace tvx::system
