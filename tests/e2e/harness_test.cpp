// The harness's own promise: a program under test never outlives its test,
// nor does anything it started, and no wait on one is without end.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <stdexcept>
#include <string>

#include "support/harness.h"

namespace tvx::test {
namespace {

// The process has ended: gone, or dead and not yet reaped by its new parent.
bool Gone(pid_t pid) {
  std::string text;
  try {
    text = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  } catch (const std::exception&) {
    return true;
  }
  const size_t close = text.rfind(')');
  return close == std::string::npos || text.compare(close, 3, ") Z") == 0;
}

pid_t PidIn(const std::string& text) { return static_cast<pid_t>(std::stol(text)); }

TEST(Harness, ARunStuckOnAChildHoldingItsOutputsIsKilledAndFails) {
  // The child is in a process group of its own, as the installer's children are.
  RunResult r;
  EXPECT_NONFATAL_FAILURE(r = RunProcess({"/bin/bash", "-c", "set -m; sleep 1000 & echo $!"}, {}, "", "", 1),
                          "killed with what it started: /bin/bash -c set -m; sleep 1000 & echo $!");
  ASSERT_FALSE(r.out.empty());
  EXPECT_TRUE(WaitFor([&] { return Gone(PidIn(r.out)); }));
}

TEST(Harness, WhatARunLeavesRunningIsLeftForTheTestToSee) {
  // Tests check that the installer ends its children; the harness must not do it for it.
  const RunResult r = RunProcess({"/bin/bash", "-c", "set -m; sleep 1000 >/dev/null 2>&1 & echo $!"});
  EXPECT_EQ(r.status, 0);
  ASSERT_FALSE(r.out.empty());
  EXPECT_FALSE(Gone(PidIn(r.out)));
  kill(PidIn(r.out), SIGKILL);
}

TEST(Harness, ABackgroundRunThatDoesNotEndIsKilledAndFails) {
  const TempDir dir;
  int status = 0;
  {
    Background run({"/bin/bash", "-c", "set -m; sleep 1000 & echo $!; wait"}, {}, dir / "out");
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(dir / "out").empty(); }));
    EXPECT_NONFATAL_FAILURE(status = run.Wait(1), "killed with what it started: /bin/bash -c");
  }
  EXPECT_EQ(status, 128 + SIGKILL);
  EXPECT_TRUE(WaitFor([&] { return Gone(PidIn(ReadFile(dir / "out"))); }));
}

}  // namespace
}  // namespace tvx::test
