// Compilation of the loaded script: every line up to the first EndScript
// gets its CommandId, its If level and its InCase choice gate; blocks, If,
// InCase and Procedure must be closed. A malformed script stops the
// program with numbered errors (shown plus 1000) and exit codes 13 … 17.
#pragma once

#include <cstdint>
#include <string_view>

#include "script/script_line.h"

namespace tvx::script {

// Compiles g_script.lines once, after loading: processes the DefineVariables
// block, classifies the lines and checks the nesting. Returns normally only
// for a script that compiles.
void CompileScript();

// What classifying a line found: its CommandId, and the text behind the
// command word (for the Procedure name).
struct Classified {
  CommandId id = cmd::NotCompiled;
  std::string_view rest;
};

// Classifies one line text with the compile state in force: sets the line's
// ChoiceGate in InCase mode and opens or closes blocks.
Classified ClassifyLine(ScriptLine& line, std::string_view text);

// Parses an InCase choice label (the text begins with "="): returns its
// code 1 … 255 and sets `rest` to the text behind the colon, or returns 0
// for an invalid label.
int ParseChoiceLabel(std::string_view text, std::string_view& rest);

// Prints message 213 ("Error Code %1 on line %2") with number + 1000 and
// the 1-based line (0 for the whole script) behind a line break.
void ReportCompileError(int number, uint32_t lineNumber);

}  // namespace tvx::script
