// Scripts run in memory on a posed machine: TARVENIX_MACHINE and
// TARVENIX_DRIVES are set, the machine profile gathered, the control flow
// and the screen commands registered and the critical-error handler in
// place. Cond() evaluates one If condition and tells true, false or the
// script error it stopped with.
#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

#include "interp_fixture.h"
#include "script/control_flow.h"
#include "script/variable_access.h"
#include "system/conditions.h"
#include "system/machine_profile.h"
#include "ui/critical_error.h"
#include "ui/screen_commands.h"
#include "ui/setting_commands.h"

namespace tvx::test {

class FlowTest : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    ui::g_scriptSettings = ui::ScriptSettings{};
    ui::g_criticalError = ui::CriticalErrorState{};
    ui::InstallCriticalErrorHandler();
    system::g_conditionHooks = system::ConditionHooks{};
    Pose("", "C=" + (tmp / "c").string());
  }

  void TearDown() override {
    dos::SetCriticalErrorHandler(nullptr);
    ui::g_criticalError = ui::CriticalErrorState{};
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

  // Registers what the scripts of these tests use.
  void Register() {
    script::RegisterControlFlowCommands();
    ui::RegisterScreenCommands();
  }

  // Loads the lines (compiled) without running them.
  void LoadLines(const std::vector<std::string>& lines) {
    script::g_script = script::ScriptState{};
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

  // Runs the lines with the control flow and the screen commands.
  Outcome RunFlow(const std::vector<std::string>& lines) {
    Register();
    return RunLines(lines);
  }

  std::string Variable(const std::string& name) {
    std::string v;
    script::GetVariable(name, v);
    return v;
  }
};

}  // namespace tvx::test
