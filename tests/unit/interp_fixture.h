// Set-up for running scripts in memory: the program's wiring and fresh
// state (ScriptTest), a mapped drive C, the headless display with a key
// script and a screen log, the message texts the reports use, the trace view
// watched instead of shown, and readers of what was shown.
#pragma once

#include <stdlib.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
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
#include "ui/boxes.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/ui_hooks.h"
#include "ui/windows.h"
#include "ui_fixture.h"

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
  std::vector<std::string> traced;   // lines the trace view saw

  void SetUp() override {
    ScriptTest::SetUp();
    current = this;
    traced.clear();
    std::map<int, std::string> texts = UiTexts();
    texts[2] = "Y";
    texts[4] = "N";
    texts[98] = "Please remember to reboot your computer.";
    texts[171] = "reading a file %1";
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
    Keys("Y*100");

    script::g_runHooks.showTrace = [](std::string_view t) { current->traced.emplace_back(t); };
    program::g_start.commandLineSlots[0] = "C:\\SETUP.EXE";
    program::g_start.programDirectory = "C:\\";
    program::g_start.tarvenixDirectory = "C:\\";
    program::g_start.installFromDrive = 'C';
  }

  void TearDown() override {
    for (const char* name : {"TARVENIX_DRIVES", "TARVENIX_DELAY_SCALE", "TARVENIX_MACHINE", "TARVENIX_KEYS",
                             "TARVENIX_SCREEN_LOG"})
      unsetenv(name);
    display::Init();
    clock::SetDefaultDelayScale(1);   // as without a headless display
    ScriptTest::TearDown();
    current = nullptr;
  }

  // Starts the headless display afresh with a key script and an empty log,
  // and takes the screen.
  void Keys(const std::string& keys) {
    setenv("TARVENIX_DISPLAY", "headless", 1);
    setenv("TARVENIX_KEYS", keys.c_str(), 1);
    unsetenv("TARVENIX_KEYS_FILE");
    unsetenv("TARVENIX_SCREEN_DUMP");
    logPath_ = (tmp / "screens.log").string();
    std::remove(logPath_.c_str());
    setenv("TARVENIX_SCREEN_LOG", logPath_.c_str(), 1);
    display::Init();
    skip_ = 0;
    ui::ResetScreenState();
    ui::ResetWindowState();
    ui::ResetButtonTable();
    ui::ResetBoxState();
    ui::TakeScreen();
  }

  void SetDrives(const std::string& drives) {
    setenv("TARVENIX_DRIVES", drives.c_str(), 1);
    dos::InitDrives("");
  }

  // Loads, compiles and runs the lines; the outcome of the stop. A script
  // that does not compile gives its exit code with error -1.
  Outcome RunLines(const std::vector<std::string>& lines) {
    if (int code = Load(Dos(lines)); code != -1) return {code, -1};
    return Try([] { script::Run(); });
  }

  // The screens shown while a key was awaited, each as its 25 rows.
  std::vector<std::string> Screens() const {
    std::ifstream in(logPath_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> screens;
    size_t index = 0;
    for (const ScreenDump& d : ParseDumps(text.str())) {
      if (d.kind != "key" || index++ < skip_) continue;
      std::string s;
      for (const std::string& row : d.rows) s += row + "\n";
      screens.push_back(s);
    }
    return screens;
  }

  // Forgets the screens shown so far.
  void ClearScreens() {
    skip_ = 0;
    const std::vector<std::string> seen = Screens();
    skip_ = seen.size();
  }

  // The number of the last error report shown ("Error Code 2xxx" less
  // 2000); -2 for the report of a command that is not available; 0 when
  // none was shown.
  int LastError() const {
    static const std::regex code("Error Code 2([0-9]{3})");
    const std::vector<std::string> screens = Screens();
    for (auto it = screens.rbegin(); it != screens.rend(); ++it) {
      std::smatch m;
      if (std::regex_search(*it, m, code)) return std::stoi(m[1]);
      if (it->find("is not available yet") != std::string::npos) return -2;
    }
    return 0;
  }

  // How many of the screens show the text.
  int TimesShown(const std::string& text) const {
    int n = 0;
    for (const std::string& s : Screens()) n += s.find(text) != std::string::npos;
    return n;
  }

  // Runs `step` as the handler of a line would run; the outcome when it
  // stopped the program, {-1, error} when it returned.
  template <typename Step>
  Outcome Try(Step step) {
    Outcome o;
    try {
      step();
    } catch (const base::ExitProgram& e) {
      o.exit = e.code;
    }
    o.error = LastError();
    return o;
  }

  // Expands the text as a handler would.
  Outcome Expand(const std::string& text, std::string& out) {
    return Try([&] { out = script::ExpandText(text); });
  }

  // A host file below drive C.
  void PutC(const std::string& rel, const std::string& data) { WriteFile(tmp / "c" / rel, data); }

 private:
  std::string logPath_;
  size_t skip_ = 0;
};

inline InterpTest* InterpTest::current = nullptr;

// The environment strings the expansion tests read: a plain one, one that
// holds a value name and one that holds its own lookup (unset by
// UnsetExpansionEnvironment).
inline constexpr std::pair<const char*, const char*> kExpansionEnvironment[] = {
    {"TVXTEST", "Hello env"},
    {"TVXNAMED", "MAINMEMORY"},
    {"TVXSELF", "ENVIRONMENTSTRINGFOR TVXSELF"},
};

inline void SetExpansionEnvironment() {
  for (const auto& [name, value] : kExpansionEnvironment) setenv(name, value, 1);
}

inline void UnsetExpansionEnvironment() {
  for (const auto& [name, value] : kExpansionEnvironment) unsetenv(name);
}

// The start of the DefineVariables block of the expansion tests: Text
// variables whose values hold other variables, a value name, and chains
// that lead back to themselves, without and with growing.
inline std::vector<std::string> ExpansionDeclarations(const std::vector<std::string>& more) {
  std::vector<std::string> lines = {
      "DefineVariables",
      "Text [Greeting] := \"Hello\"",
      "Text [Outer] := <[Inner]>",
      "Text [Inner] := in[Number1]side",
      "Text [Loop] := [Loop]",
      "Text [Ping] := [Pong]",
      "Text [Pong] := [Ping]",
      "Text [Grow] := x[Grow]",
      "Text [Memory] := mainmemory",
  };
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

}  // namespace tvx::test
