#include <gtest/gtest.h>

#include "support/harness.h"

using namespace tvx::test;

// The bare runtime starts and ends; the start sequence defines what it prints.
TEST(Runtime, BareBinaryRuns) {
  RunResult r = RunProcess({RuntimeBinary(), "-v"});
  EXPECT_NE(r.status, -1);
}
