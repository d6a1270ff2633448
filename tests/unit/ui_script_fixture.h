// Runs scripts in memory on the headless display with the program's wiring
// (every command and box as the program has them): the script is loaded and
// compiled, the screen taken,
// the interpreter run with a key script; the cells, the logged screens and
// the exit code are what the tests look at.
#pragma once

#include "platform/environment.h"
#include "program/console.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/run_state.h"
#include "script/script_text.h"
#include "ui_fixture.h"

namespace tvx::test {

class ScreenScriptTest : public UiTest {
 protected:
  // What a test sets up besides, after the program's wiring and before the
  // script is loaded.
  virtual void MoreSetUp() {}

  // Runs the lines with the keys (and machine facts); the exit code, or -1
  // when the script did not compile.
  int RunScript(const std::vector<std::string>& lines, const std::string& keys = "",
                const std::string& machineFacts = "") {
    Start(keys, machineFacts);
    program::g_start.forcedMonochrome = forcedMonochrome;
    printed.clear();
    program::g_console.capture = &printed;
    std::map<int, std::string> texts = UiTexts();
    texts[98] = "Please remember to reboot your computer.";
    InstallTestMessages(texts);
    ::setenv("TARVENIX_DELAY_SCALE", "0", 1);
    env::InitEnvironment();
    MoreSetUp();
    try {
      script::ScriptTextSplitter splitter(script::g_script.lines);
      std::string text;
      for (const std::string& l : lines) text += l + "\r\n";
      splitter.Feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
      splitter.Finish();
      script::CompileScript();
    } catch (const base::ExitProgram&) {
      return -1;
    }
    ui::TakeScreen();
    try {
      script::Run();
    } catch (const base::ExitProgram& e) {
      return e.code;
    }
    return -2;
  }

  // The error code shown in the box on the screen ("Error Code 2xxx" less
  // 2000), 0 when none is shown.
  static int ShownError() {
    for (int r = 0; r < 25; ++r) {
      const std::string row = Row(r);
      const size_t at = row.find("Error Code 2");
      if (at != std::string::npos) return std::stoi(row.substr(at + 11, 4)) - 2000;
    }
    return 0;
  }

  // The screen's rows joined, for searching.
  static std::string Screen() {
    std::string s;
    for (int r = 0; r < 25; ++r) s += Row(r) + "\n";
    return s;
  }

  std::string printed;
  bool forcedMonochrome = false;   // as "-m" on the command line
};

}  // namespace tvx::test
