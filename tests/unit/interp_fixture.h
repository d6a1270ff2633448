// Set-up for running scripts in memory: fresh interpreter state, a mapped
// drive C, the message texts the reports use, and boxes that record what
// they would show and answer yes/no questions from a list.
#pragma once

#include <stdlib.h>

#include <deque>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/environment.h"
#include "platform/machine.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/run_hooks.h"
#include "script/run_state.h"
#include "script/script_commands.h"
#include "script_fixture.h"
#include "support/harness.h"

namespace tvx::test {

// What a run in memory ended with.
struct Outcome {
  int exit = -1;     // exit code, -1 when the script did not end
  int error = 0;     // the number of a script error (2000 + n shown), else 0
  bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{exit " << o.exit << ", error " << o.error << "}";
}

class InterpTest : public ScriptTest {
 public:
  static InterpTest* current;

 protected:
  TempDir tmp;
  std::vector<start::LineList> errorBoxes;    // lines of each error report
  std::vector<std::string> prompts;           // texts of the prompt boxes
  std::vector<start::LineList> questions;     // lines of each yes/no question
  std::deque<bool> answers;                   // answers to give (Yes when empty)
  std::vector<std::string> traced;            // lines the trace view saw

  void SetUp() override {
    ScriptTest::SetUp();
    current = this;
    errorBoxes.clear();
    prompts.clear();
    questions.clear();
    answers.clear();
    traced.clear();
    std::map<int, std::string> texts = StandardTexts();
    texts[45] = "The installation process is not complete.";
    texts[47] = "Some files were selected but not installed.";
    texts[98] = "Please remember to reboot your computer.";
    texts[113] = "Continue installing?";
    texts[128] = "We've encountered an error as follows:";
    texts[129] = "On script line %1 we had a problem:";
    texts[171] = "reading a file %1";
    texts[210] = "Error Code %1";
    texts[214] = "Cannot read the volume label of drive %1";
    InstallTestMessages(texts);

    fs::create_directories(tmp / "c");
    SetDrives("C=" + (tmp / "c").string());
    setenv("TARVENIX_DELAY_SCALE", "0", 1);
    unsetenv("TARVENIX_MACHINE");
    unsetenv("TARVENIX_PATH");
    unsetenv("TARVENIX_COMSPEC");
    env::InitEnvironment();
    machine::InitMachine();

    script::g_run = script::RunState{};
    script::g_runHooks = script::RunHooks{};
    script::g_runHooks.errorLines = [](const start::LineList& l) { current->errorBoxes.push_back(l); };
    script::g_runHooks.promptBox = [](std::string_view t) { current->prompts.emplace_back(t); };
    script::g_runHooks.attentionYesNo = [](const start::LineList& l) {
      current->questions.push_back(l);
      if (current->answers.empty()) return true;
      const bool a = current->answers.front();
      current->answers.pop_front();
      return a;
    };
    script::g_runHooks.showTrace = [](std::string_view t) { current->traced.emplace_back(t); };
    script::ResetHandlers();
    script::RegisterScriptCommands();
    start::g_start.commandLineSlots[0] = "C:\\SETUP.EXE";
    start::g_start.programDirectory = "C:\\";
    start::g_start.tarvenixDirectory = "C:\\";
    start::g_start.installFromDrive = 'C';
  }

  void TearDown() override {
    unsetenv("TARVENIX_DRIVES");
    unsetenv("TARVENIX_DELAY_SCALE");
    unsetenv("TARVENIX_MACHINE");
    ScriptTest::TearDown();
    current = nullptr;
  }

  void SetDrives(const std::string& drives) {
    setenv("TARVENIX_DRIVES", drives.c_str(), 1);
    dos::InitDrives("");
  }

  // Loads, compiles and runs the lines; the outcome of the stop. A script
  // that does not compile gives its exit code with error -1.
  Outcome RunLines(const std::vector<std::string>& lines) {
    if (int code = Load(Dos(lines)); code != -1) return {code, -1};
    Outcome o;
    try {
      script::Run();
    } catch (const ExitProgram& e) {
      o.exit = e.code;
    }
    o.error = LastError();
    return o;
  }

  // The number of the last error report ("Error Code 2xxx" less 2000), 0
  // when none was shown.
  int LastError() const {
    if (errorBoxes.empty()) return 0;
    static const std::regex code("Error Code 2([0-9]{3})");
    std::smatch m;
    for (const std::string& line : errorBoxes.back())
      if (std::regex_search(line, m, code)) return std::stoi(m[1]);
    return -2;  // a report without an error code
  }

  // Runs `step` as the handler of a line would run; the outcome when it
  // stopped the program, {-1, 0} when it returned.
  template <typename Step>
  Outcome Try(Step step) {
    Outcome o;
    try {
      step();
    } catch (const ExitProgram& e) {
      o.exit = e.code;
    }
    o.error = LastError();
    return o;
  }

  // Expands the text on line 1 of the loaded script.
  Outcome Expand(const std::string& text, std::string& out) {
    return Try([&] { out = script::ExpandText(text); });
  }

  // A host file below drive C.
  void PutC(const std::string& rel, const std::string& data) { WriteFile(tmp / "c" / rel, data); }
};

inline InterpTest* InterpTest::current = nullptr;

}  // namespace tvx::test
