#include "script/control_flow.h"

#include <algorithm>
#include <string>

#include "base/text_util.h"
#include "program/messages.h"
#include "program/national.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/run_state.h"
#include "script/script_state.h"
#include "script/static_check.h"
#include "system/conditions.h"
#include "ui/boxes.h"
#include "ui/setting_commands.h"

namespace tvx::script {

namespace {

constexpr size_t kSupportLineWidth = 75;

void MoveTo(ScriptLine* line) {
  CurrentLine = line;
  CurrentLineNumber = line->lineNumber;
}

// The first argument word of a line, as the argument split finds it (the
// current line's own offsets are kept).
std::string_view FirstArgumentWord(const ScriptLine& line) {
  uint16_t kept[kArgumentSlots];
  std::copy(std::begin(g_run.argumentOffsets), std::end(g_run.argumentOffsets), kept);
  SplitArguments(line);
  const uint16_t at = g_run.argumentOffsets[0];
  std::copy(std::begin(kept), std::end(kept), g_run.argumentOffsets);
  if (at == kNoArgument) return {};
  return base::FirstWord(line.Text().substr(at));
}

// Moves CurrentLine forward to the next line at the If level whose command
// is one of the two closers (the last line when there is none).
void SkipToLevel(uint8_t level, CommandId closer, CommandId other) {
  ScriptLine* l = CurrentLine;
  while (l->next) {
    l = l->next;
    if (l->ifLevel == level && (l->commandId == closer || l->commandId == other)) break;
  }
  MoveTo(l);
}

void If() {
  const uint8_t level = CurrentLine->ifLevel;
  IfStateTable[level] = 1;
  if (system::EvaluateCondition()) return;
  IfStateTable[level] = 0;
  SkipToLevel(level, cmd::Else, cmd::EndIf);
}

// Reached at the end of a true branch: the else-branch is passed over.
void Else() {
  const uint8_t level = CurrentLine->ifLevel;
  if (IfStateTable[level]) SkipToLevel(level, cmd::EndIf, cmd::EndIf);
}

void InCase() {
  std::string_view rest;
  if (!HasArgument(1) || !FormWord(Argument(1), "choice", rest)) ScriptErrorHere(8);
  if (!HasArgument(2) || !base::EqualsNoCase(Argument(2), "is")) ScriptErrorHere(8);
}

// ---- Labels ----------------------------------------------------------------

void BuildLabels() {
  JumpIndex& j = g_run.jumps;
  for (ScriptLine* l = g_script.lines.head; l; l = l->next) {
    const std::string_view text = l->Text();
    if (text.starts_with(':')) j.labels.emplace(base::AsciiUpperText(text.substr(1)), l);
    else if (base::StartsWithNoCase(text, "[Point")) j.labels.emplace(base::AsciiUpperText(text), l);
  }
  j.labelsBuilt = true;
}

// The line a GoTo leads to: the whole of argument 1, not expanded, as a
// label (script errors 157 and 158).
ScriptLine* GoToTarget() {
  if (!HasArgument(1)) ScriptErrorHere(157);
  if (!g_run.jumps.labelsBuilt) BuildLabels();
  const auto found = g_run.jumps.labels.find(base::AsciiUpperText(Argument(1)));
  if (found == g_run.jumps.labels.end()) ScriptErrorHere(158);
  return found->second;
}

void GoTo() { MoveTo(GoToTarget()); }
void CheckGoTo() { GoToTarget(); }

// ---- Procedures ------------------------------------------------------------

std::string ProcedureKey(std::string_view name) {
  std::string key(name);
  program::NationalUpperCase(key);
  return key;
}

void BuildProcedures() {
  JumpIndex& j = g_run.jumps;
  uint32_t order = 0;
  for (ScriptLine* l = g_script.lines.head; l; l = l->next) {
    if (l->commandId != cmd::Procedure) continue;
    const std::string_view name = FirstArgumentWord(*l);
    if (name.empty()) {
      if (!j.nameless) {
        j.nameless = l;
        j.namelessOrder = order;
      }
    } else {
      j.procedures.emplace(ProcedureKey(name), JumpIndex::Procedure{l, order});
    }
    ++order;
  }
  j.proceduresBuilt = true;
}

// The Procedure line of the name, as a search from the first line finds
// it: a nameless Procedure line met first is script error 164 on that line.
ScriptLine* FindProcedure(std::string_view name) {
  JumpIndex& j = g_run.jumps;
  if (!j.proceduresBuilt) BuildProcedures();
  const auto found = j.procedures.find(ProcedureKey(name));
  const bool reached = found != j.procedures.end();
  if (j.nameless && (!reached || j.namelessOrder < found->second.order))
    ScriptError(164, int(j.nameless->lineNumber) + 1);
  if (!reached) ScriptErrorHere(165);
  return found->second.line;
}

// The Procedure line a Do calls: the first word of argument 1, not
// expanded (script errors 149, 164 and 165).
ScriptLine* DoTarget() {
  if (!HasArgument(1)) ScriptErrorHere(149);
  return FindProcedure(ArgumentWord(1));
}

void Do() {
  ScriptLine* procedure = DoTarget();
  EnterCall(CurrentLine);
  MoveTo(procedure);
}
void CheckDo() { DoTarget(); }

// Met in the flow outside a call: the definition is passed over.
void Procedure() {
  if (!g_run.callStack.inProcedureCall) SkipToCloser(cmd::EndProcedure);
}

void Return() { ReturnFromCall(); }

void ForceError() {
  const std::vector<std::string>& support = ui::g_scriptSettings.supportInformation;
  if (support.empty()) ScriptErrorHere(172);
  program::LineList lines;
  for (const std::string& line : support) {
    std::string shown = ExpandText(line);
    if (shown.size() > kSupportLineWidth) shown.resize(kSupportLineWidth);
    lines.push_back(std::move(shown));
  }
  ui::MessageBox(-1, -1, "none", lines);
}

// ---- Button procedures -------------------------------------------------------

// What a button procedure interrupts: the waiting command's line with its
// number and arguments, put back when the procedure has run.
struct ButtonCall {
  ScriptLine* procedure = nullptr;
  ScriptLine* line = nullptr;
  uint32_t lineNumber = 0;
  uint16_t offsets[kArgumentSlots] = {};
};

ButtonCall g_button;

// A Procedure line's first argument names the bound procedure when it
// holds the whole name followed by the end or white space.
bool NamesProcedure(std::string_view argument, std::string_view name) {
  return base::StartsWithNoCase(argument, name) && (argument.size() == name.size() || base::IsWhite(argument[name.size()]));
}

}  // namespace

void EnterCall(ScriptLine* returnLine) {
  CallStack& stack = g_run.callStack;
  if (stack.depth >= kCallDepthLimit) ScriptErrorHere(45);
  const size_t level = size_t(stack.depth);
  stack.savedIfStates[level] = PackFlags(g_run.ifStateTable);
  stack.savedChoices[level] = PackFlags(g_run.choiceTable);
  stack.returnLine[level] = returnLine;
  ++stack.depth;
  stack.inProcedureCall = true;
}

void ReturnFromCall() {
  CallStack& stack = g_run.callStack;
  if (stack.depth == 0) ScriptErrorHere(46);
  --stack.depth;
  const size_t level = size_t(stack.depth);
  UnpackFlags(stack.savedIfStates[level], g_run.ifStateTable);
  UnpackFlags(stack.savedChoices[level], g_run.choiceTable);
  stack.inProcedureCall = false;
  if (ScriptLine* back = stack.returnLine[level]) MoveTo(back);
}

void EnterButtonProcedure(const std::string& name) {
  ScriptLine* found = ButtonProcedure(name);
  g_button.line = g_run.currentLine;
  g_button.lineNumber = g_run.currentLineNumber;
  std::copy(std::begin(g_run.argumentOffsets), std::end(g_run.argumentOffsets), g_button.offsets);
  EnterCall(g_run.currentLine);
  g_button.procedure = found;
}

// Runs the lines behind the Procedure line up to its EndProcedure; an Exit
// of the procedure itself goes there at once. Calls it makes with Do return
// through their own EndProcedure and Exit lines.
void RunButtonProcedure() {
  RunState& run = g_run;
  const int depth = run.callStack.depth;
  for (ScriptLine* l = g_button.procedure ? g_button.procedure->next : nullptr; l;) {
    const bool own = run.callStack.depth == depth;
    // An Exit in an InCase branch whose choice is not made does not apply.
    const bool gateOpen = l->choiceGate == 0 || run.choiceTable[l->choiceGate];
    if (own && (l->commandId == cmd::EndProcedure || (l->commandId == cmd::Exit && gateOpen))) break;
    ExecuteLine(l);
    l = run.currentLine ? run.currentLine->next : nullptr;
  }
  while (run.callStack.depth >= depth && run.callStack.depth > 0) ReturnFromCall();
  const ButtonCall b = g_button;
  g_button = ButtonCall{};
  run.currentLine = b.line;
  run.currentLineNumber = b.lineNumber;
  std::copy(std::begin(b.offsets), std::end(b.offsets), run.argumentOffsets);
}

ScriptLine* ButtonProcedure(std::string_view name) {
  uint16_t kept[kArgumentSlots];
  std::copy(std::begin(g_run.argumentOffsets), std::end(g_run.argumentOffsets), kept);
  ScriptLine* found = nullptr;
  for (ScriptLine* l = g_script.lines.head; l && !found; l = l->next) {
    if (l->commandId != cmd::Procedure) continue;
    SplitArguments(*l);
    if (g_run.argumentOffsets[0] == kNoArgument) ScriptError(164, int(l->lineNumber) + 1);
    if (NamesProcedure(l->Text().substr(g_run.argumentOffsets[0]), name)) found = l;
  }
  std::copy(std::begin(kept), std::end(kept), g_run.argumentOffsets);
  if (!found) ScriptErrorHere(165);
  return found;
}

void ResetControlFlowState() { g_button = ButtonCall{}; }

void RegisterControlFlowCommands() {
  SetHandler(cmd::Do, Do);
  SetHandler(cmd::Else, Else);
  SetHandler(cmd::EndProcedure, Return);
  SetHandler(cmd::Exit, Return);
  SetHandler(cmd::ForceError, ForceError);
  SetHandler(cmd::GoTo, GoTo);
  SetHandler(cmd::If, If);
  SetHandler(cmd::InCase, InCase);
  SetHandler(cmd::Procedure, Procedure);
  SetArgumentCheck(cmd::Do, CheckDo);
  SetArgumentCheck(cmd::GoTo, CheckGoTo);
  SetArgumentCheck(cmd::InCase, InCase);
  // Evaluating a condition changes nothing; before the run it stops where
  // it would ask the user's machine.
  SetArgumentCheck(cmd::If, [] { system::EvaluateCondition(); });
}

}  // namespace tvx::script
