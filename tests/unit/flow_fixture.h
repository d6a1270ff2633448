// Scripts run in memory on a posed machine: TARVENIX_MACHINE and
// TARVENIX_DRIVES are set, the machine profile gathered and the
// critical-error handler in place. Cond() evaluates one If condition and tells true, false or the
// script error it stopped with.
#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

#include "interp_fixture.h"
#include "script/variable_access.h"
#include "system/conditions.h"
#include "system/machine_profile.h"
#include "ui/critical_error.h"

namespace tvx::test {

class FlowTest : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    ui::InstallCriticalErrorHandler();
    Pose("", "C=" + (tmp / "c").string());
  }

  void TearDown() override {
    unsetenv("TARVENIX_PATH");
    InterpTest::TearDown();
  }

  // Poses the machine and its drives and gathers the profile again (the
  // screen is taken afresh, so the ANSI test sees the facts).
  void Pose(const std::string& machineFacts, const std::string& drives) {
    setenv("TARVENIX_MACHINE", machineFacts.c_str(), 1);
    SetDrives(drives);
    machine::InitMachine();
    env::InitEnvironment();
    system::GatherMachineProfile(false);
    Keys("Y*100");
  }

  // Loads the lines (compiled) without running them.
  void LoadLines(const std::vector<std::string>& lines) {
    script::ResetScriptState();
    script::g_run.jumps = script::JumpIndex{};
    ASSERT_EQ(Load(Dos(lines)), -1) << out;
  }

  // 1 true, 0 false, or minus the script error the condition raised.
  int Cond(const std::string& condition) {
    LoadLines({"If " + condition, "EndIf"});
    return EvaluateLoaded();
  }

  // The condition of the If on the first loaded line.
  int EvaluateLoaded() {
    script::ScriptLine* line = script::g_script.lines.head;
    ClearScreens();
    bool result = false;
    const Outcome o = Try([&] {
      script::CurrentLine = line;
      script::CurrentLineNumber = line->lineNumber;
      script::SplitArguments(*line);
      result = system::EvaluateCondition();
    });
    if (o.exit != -1) return o.error > 0 ? -o.error : -1000 - o.exit;
    return result ? 1 : 0;
  }

  Outcome RunFlow(const std::vector<std::string>& lines) { return RunLines(lines); }

  std::string Variable(const std::string& name) {
    std::string v;
    script::GetVariable(name, v);
    return v;
  }
};

}  // namespace tvx::test
