#include "ui/button_commands.h"

#include <string>

#include "script/errors.h"
#include "script/interpreter.h"
#include "script/national.h"
#include "script/run_state.h"
#include "script/script_state.h"
#include "script/text_util.h"
#include "ui/keyboard.h"
#include "ui/ui_hooks.h"

namespace tvx::ui {

namespace {

using script::Argument;
using script::HasArgument;
using script::ScriptErrorHere;

// What a button procedure interrupts: the line of the waiting command with
// its number and arguments, put back when the procedure has run.
struct Interrupted {
  script::ScriptLine* line = nullptr;
  uint32_t lineNumber = 0;
  uint16_t offsets[script::kArgumentSlots] = {};
};

struct ButtonCall {
  script::ScriptLine* procedure = nullptr;   // the Procedure line being run
  Interrupted interrupted;
};

ButtonCall g_call;

bool ContainsNoCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (script::EqualsNoCase(text.substr(i, part.size()), part)) return true;
  return false;
}

void LetButton() {
  if (!HasArgument(1) || !HasArgument(2) || !HasArgument(3)) ScriptErrorHere(118);
  std::string_view key = Argument(1);
  while (!key.empty() && (key.front() == '<' || key.front() == '>')) key.remove_prefix(1);
  key = key.substr(0, key.find_first_of("<>"));
  const int slot = ButtonSlotOfName(key);
  if (slot < 0) ScriptErrorHere(119);
  if (!script::StartsWithNoCase(Argument(2), "Do")) ScriptErrorHere(118);

  std::string name(Argument(3));
  script::NationalUpperCase(name);
  ButtonSlot& button = g_keyboard.buttons[size_t(slot)];
  if (name == "NOTHING") {
    button.procedure.clear();
    return;
  }
  bool defined = false;
  for (const script::ScriptLine* l = script::g_script.lines.head; l && !defined; l = l->next)
    defined = script::StartsWithNoCase(l->Text(), "Procedure") && ContainsNoCase(l->Text(), name);
  if (!defined) ScriptErrorHere(120);
  if (!button.procedure.empty()) ScriptErrorHere(121);
  button.procedure = name;
}

// The first argument of a Procedure line names the procedure when it holds
// the whole name followed by the end or white space.
bool NamesProcedure(std::string_view argument, std::string_view name) {
  return script::StartsWithNoCase(argument, name) &&
         (argument.size() == name.size() || script::IsWhite(argument[name.size()]));
}

void EnterButtonProcedure(const std::string& name) {
  script::RunState& run = script::g_run;
  Interrupted& saved = g_call.interrupted;
  saved.line = run.currentLine;
  saved.lineNumber = run.currentLineNumber;
  std::copy(std::begin(run.argumentOffsets), std::end(run.argumentOffsets), saved.offsets);

  script::ScriptLine* found = nullptr;
  for (script::ScriptLine* l = script::g_script.lines.head; l && !found; l = l->next) {
    if (l->commandId != script::cmd::Procedure) continue;
    script::SplitArguments(*l);
    if (run.argumentOffsets[0] == script::kNoArgument) script::ScriptError(164, int(l->lineNumber) + 1);
    if (NamesProcedure(l->Text().substr(run.argumentOffsets[0]), name)) found = l;
  }
  std::copy(std::begin(saved.offsets), std::end(saved.offsets), run.argumentOffsets);
  if (!found) ScriptErrorHere(165);

  script::CallStack& stack = run.callStack;
  if (stack.depth >= script::kCallDepthLimit) ScriptErrorHere(45);
  stack.savedIfStates[size_t(stack.depth)] = script::PackFlags(run.ifStateTable);
  stack.savedChoices[size_t(stack.depth)] = script::PackFlags(run.choiceTable);
  stack.returnLine[size_t(stack.depth)] = run.currentLine;
  ++stack.depth;
  stack.inProcedureCall = true;
  g_call.procedure = found;
}

// Runs the lines behind the Procedure line up to its EndProcedure; an Exit
// of the procedure itself goes there at once. Calls the procedure makes
// with Do return through their own EndProcedure and Exit lines.
void RunButtonProcedure() {
  script::RunState& run = script::g_run;
  script::CallStack& stack = run.callStack;
  const int depth = stack.depth;
  for (script::ScriptLine* l = g_call.procedure ? g_call.procedure->next : nullptr; l;) {
    const bool own = stack.depth == depth;
    if (own && (l->commandId == script::cmd::EndProcedure || l->commandId == script::cmd::Exit)) break;
    script::ExecuteLine(l);
    l = run.currentLine ? run.currentLine->next : nullptr;
  }

  // Back as EndProcedure returns, to the line that was waiting.
  if (stack.depth > 0) {
    --stack.depth;
    script::UnpackFlags(stack.savedIfStates[size_t(stack.depth)], run.ifStateTable);
    script::UnpackFlags(stack.savedChoices[size_t(stack.depth)], run.choiceTable);
  }
  stack.inProcedureCall = false;
  const Interrupted& saved = g_call.interrupted;
  run.currentLine = saved.line;
  run.currentLineNumber = saved.lineNumber;
  std::copy(std::begin(saved.offsets), std::end(saved.offsets), run.argumentOffsets);
  g_call = ButtonCall{};
}

}  // namespace

void RegisterButtonCommands() {
  script::SetHandler(script::cmd::LetButton, LetButton);
  g_uiHooks.enterProcedure = &EnterButtonProcedure;
  g_uiHooks.runProcedure = &RunButtonProcedure;
}

}  // namespace tvx::ui
