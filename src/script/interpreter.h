// The interpreter: walks the compiled line list from the first line, splits
// each line's arguments, passes over the lines that do not apply and calls
// the handler of the line's CommandId from the dispatch table.
//
// Handlers take no parameters: they read CurrentLine and ArgumentOffsets
// (argument k is the text from the k-th argument word to the end of the
// line), may move CurrentLine to pass over their block or to jump, and end
// the run through ScriptError, ScriptProblem or NormalEnd (errors.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "script/keywords.h"
#include "script/run_state.h"
#include "script/script_line.h"

namespace tvx::script {

using Handler = void (*)();

// The line being executed, its 0-based number and its argument offsets
// (kNoArgument marks an absent argument).
inline ScriptLine*& CurrentLine = g_run.currentLine;
inline uint32_t& CurrentLineNumber = g_run.currentLineNumber;
inline uint16_t (&ArgumentOffsets)[kArgumentSlots] = g_run.argumentOffsets;
// Flags by choice code (set by menus) and by IfLevel.
inline std::array<uint8_t, 256>& ChoiceTable = g_run.choiceTable;
inline std::array<uint8_t, 256>& IfStateTable = g_run.ifStateTable;

// Installs the handler of a CommandId: a command 0 … 110, a system variable
// 111 … 126 or 128, or cmd::AssignmentLine for the user-variable assignment
// (called for every other line that holds ":="). Each subsystem registers
// its commands from one Register…Commands function that start calls.
void SetHandler(CommandId id, Handler handler);
Handler GetHandler(CommandId id);
// Back to the table without any registered handler (and without their
// argument checks, static_check.h).
void ResetHandlers();

// Runs the script from its first line; ends the program (exit code 255 when
// the run passes the last line).
[[noreturn]] void Run();

// The start of the run: flags and tables cleared, [BootDrive] from COMSPEC,
// the library looked for, notices allowed. Run calls it; tests that
// execute single lines call it themselves.
void StartRun();

// Splits the line's arguments into ArgumentOffsets.
void SplitArguments(const ScriptLine& line);

// Dispatches CurrentLine: block body and bare labels do nothing, a line of
// an InCase branch whose choice is clear does nothing, the trace view sees
// every other line without ":=", then the handler runs.
void DispatchLine();

// Makes `line` the current line, splits its arguments and dispatches it
// (the lines of a button procedure run this way). CurrentLine may have moved
// when it returns.
void ExecuteLine(ScriptLine* line);

// Argument k (1 … 10) of the current line.
bool HasArgument(int k);
std::string_view Argument(int k);       // empty when absent
std::string_view ArgumentWord(int k);   // only the word itself

// Moves CurrentLine to the first line, from the current one on, whose
// CommandId is `closer`.
void SkipToCloser(CommandId closer);

// True when the text holds ":=".
bool HoldsAssignment(std::string_view text);

}  // namespace tvx::script
