// The program-wide state of the script language core: the line list, the
// compile state, the variable tables and the run flags the loader may
// already switch. One instance, g_script, lives for the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/script_line.h"
#include "script/variables.h"

namespace tvx::script {

struct CompileState {
  char openBlockClass = ' ';        // class letter of the open block, ' ' when none
  uint8_t ifDepth = 0;
  uint8_t procedureDepth = 0;
  bool inCaseMode = false;
  uint32_t inCaseLine = 0;          // 0-based line of the InCase that opened the mode
  uint8_t choiceCode = 0;           // code of the last choice label in InCase mode
  int unrecognizedCount = 0;
  bool errorFound = false;
  CommandId lastResult = 0;         // result of the last classified line
  uint32_t lastNonBodyLine = 0;     // 0-based line of the last line that was not block body
  // Bit 0 AUTOEXEC.BAT, bit 1 CONFIG.SYS, bit 2 STARTUP.CMD: set for every
  // system-file block the script holds. The Modify blocks use the higher
  // bits (3 WIN.INI, 4 other text file) and change the bits while they run.
  uint16_t systemFileBlockMask = 0;
};

// A numbered error that loading or compiling reported, kept beside what is
// printed so that the building tool's check can say where and what: the
// number as shown (compile and definition errors plus 1000), the 1-based
// line (0 for the whole script) and the name a definition error names.
// A line of 512 characters or more stops the loading without a number
// (shown is 0).
struct LoadReport {
  int shown = 0;
  uint32_t line = 0;
  std::string name;
};

struct ScriptState {
  ScriptLines lines;
  CompileState compile;
  VariableState variables;
  std::vector<LoadReport> reports;   // in the order they were printed
  bool betaTestMode = false;
  bool directVideo = true;
};

extern ScriptState g_script;

// No script loaded, no variables, the switches at their start values.
void ResetScriptState();

}  // namespace tvx::script
