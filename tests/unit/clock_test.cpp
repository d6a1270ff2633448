// Delays: the scale setting and the hook.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/exit.h"
#include "platform/clock.h"

namespace tvx::test {
namespace {

// Delays are multiplied by a scale from the environment, or by a default when it is unset, and
// each one calls a hook. Both are process-wide, so the tests put them back at their end.
int gHookCalls = 0;
void CountHook() { ++gHookCalls; }

TEST(Clock, ScaleComesFromTheSettingOrTheDefault) {
  unsetenv("TARVENIX_DELAY_SCALE");
  EXPECT_EQ(clock::DelayScale(), 1.0);
  clock::SetDefaultDelayScale(0);
  EXPECT_EQ(clock::DelayScale(), 0.0);
  struct Case {
    const char* text;
    double scale;  // < 0: refused
  };
  // An empty setting counts as 0, not as unset, and a trailing blank is allowed. 1e999 is too
  // large for a double and is refused like "inf".
  const Case cases[] = {{"0", 0}, {"1", 1}, {"0.25", 0.25}, {"2.5 ", 2.5}, {"", 0},
                        {"fast", -1}, {"-1", -1}, {"1x", -1}, {"nan", -1}, {"inf", -1}, {"1e999", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    setenv("TARVENIX_DELAY_SCALE", c.text, 1);
    if (c.scale < 0) {
      EXPECT_THROW(clock::DelayScale(), base::ConfigError);
      EXPECT_THROW(clock::DelayMilliseconds(1), base::ConfigError);
    } else {
      EXPECT_EQ(clock::DelayScale(), c.scale);
    }
  }
  unsetenv("TARVENIX_DELAY_SCALE");
  clock::SetDefaultDelayScale(1);
}

TEST(Clock, TheHookRunsBeforeEveryDelay) {
  setenv("TARVENIX_DELAY_SCALE", "0", 1);
  clock::SetDelayHook(&CountHook);
  gHookCalls = 0;
  uint64_t before = clock::MonotonicMilliseconds();
  clock::DelayMilliseconds(60000);  // scaled to nothing
  clock::DelayMilliseconds(0);
  // Both calls count, even though neither has any time to wait.
  EXPECT_EQ(gHookCalls, 2);
  EXPECT_GE(clock::MonotonicMilliseconds(), before);
  clock::SetDelayHook(nullptr);
  unsetenv("TARVENIX_DELAY_SCALE");
}

}  // namespace
}  // namespace tvx::test
