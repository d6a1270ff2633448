// Shared set-up for the unit tests of the screen code: a fresh headless
// display with a key script, the program's wiring with every module's state
// back at its start, the English texts of the boxes, and readers of the
// cells.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <string>

#include "base/exit.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "program/start_state.h"
#include "script_fixture.h"
#include "start/wiring.h"
#include "support/harness.h"
#include "ui/boxes.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/ui_hooks.h"
#include "ui/windows.h"

namespace tvx::test {

inline const std::map<int, std::string>& UiTexts() {
  static const std::map<int, std::string> texts = {
      {2, "Yes"},
      {4, "No"},
      {44, ".c Please confirm that you wish to quit installing."},
      {45, "The installation process is not complete."},
      {47, "Some files were selected but not installed."},
      {56, "Is drive %1 a removeable disk type with a door handle?"},
      {58, "One moment, please..."},
      {113, "Continue installing?"},
      {125, ".c Press a key to continue."},
      {126, ".c Press \"Y\" for Yes or \"N\" for No"},
      {128, "We've encountered an error as follows:"},
      {129, "On script line %1 we had a problem:"},
      {152, "Unable to set up window."},
      {165, "Unrecognized error"},
      {198, ".c Press \"Y\" for Yes, \"N\" for No or %1 to quit."},
      {210, "Error Code %1"},
  };
  return texts;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(""); }
  void TearDown() override {
    start::ResetProgramState();
    ::unsetenv("TARVENIX_KEYS");
    ::unsetenv("TARVENIX_SCREEN_LOG");
    display::Init();
    ::unsetenv("TARVENIX_MACHINE");
    machine::InitMachine();
  }

  // Starts afresh with the key script and, when given, machine facts.
  void Start(const std::string& keys, const std::string& machineFacts = "") {
    ::setenv("TARVENIX_DISPLAY", "headless", 1);
    ::setenv("TARVENIX_KEYS", keys.c_str(), 1);
    ::unsetenv("TARVENIX_KEYS_FILE");
    ::unsetenv("TARVENIX_SCREEN_DUMP");
    logPath_ = (logDir_.path() / "screens.log").string();
    std::remove(logPath_.c_str());
    ::setenv("TARVENIX_SCREEN_LOG", logPath_.c_str(), 1);
    if (machineFacts.empty()) ::unsetenv("TARVENIX_MACHINE");
    else ::setenv("TARVENIX_MACHINE", machineFacts.c_str(), 1);
    machine::InitMachine();
    display::Init();
    start::WireProgram();
    start::ResetProgramState();
    InstallTestMessages(UiTexts());
  }

  // Starts and takes the screen over.
  void Take(const std::string& keys = "", const std::string& machineFacts = "") {
    Start(keys, machineFacts);
    ui::TakeScreen();
  }

  static std::string Row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s.push_back(char(display::Cells()[row * 80 + c].ch));
    return s;
  }
  // The characters of a row from a column on, n of them.
  static std::string Text(int column, int row, int n) { return Row(row).substr(size_t(column), size_t(n)); }
  static int Attr(int column, int row) { return display::Cells()[row * 80 + column].attr; }
  static int Ch(int column, int row) { return display::Cells()[row * 80 + column].ch; }

  // The screens logged so far: one each time a key was awaited.
  std::vector<ScreenDump> Dumps() const {
    std::ifstream in(logPath_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return ParseDumps(text.str());
  }

  // Runs fn and returns the exit code it stopped with, or -1.
  template <typename Fn>
  static int ExitCodeOf(Fn fn) {
    try {
      fn();
    } catch (const base::ExitProgram& e) {
      return e.code;
    }
    return -1;
  }

 private:
  TempDir logDir_;
  std::string logPath_;
};

// The characters of a dumped row from a column on (ASCII and box glyphs
// as code page 437 bytes).
inline std::string DumpText(const ScreenDump& d, int column, int row, int n) {
  std::string s;
  const std::u32string r = d.Row(row);
  for (int c = column; c < column + n && c < int(r.size()); ++c) {
    const int b = cp437::FromUnicode(r[size_t(c)]);
    s.push_back(char(b < 0 ? '?' : b));
  }
  return s;
}

}  // namespace tvx::test
