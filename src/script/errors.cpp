#include "script/errors.h"

#include <string>

#include "platform/exit.h"
#include "script/run_state.h"
#include "script/text_util.h"
#include "start/messages.h"
#include "start/start_state.h"
#include "ui/boxes.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/ui_hooks.h"
#include "ui/windows.h"

namespace tvx::script {

namespace {

int HereLine() { return int(g_run.currentLineNumber) + 1; }

[[noreturn]] void RemindAndStop() {
  if (g_run.pendingFileCount != 0) ui::PromptBox(start::FormatMessage(47));
  start::FatalStop(31);
}

}  // namespace

void ScriptError(int number, int line) {
  ui::ScriptErrorBox(number, line);
  RemindAndStop();
}

void ScriptErrorHere(int number) { ScriptError(number, HereLine()); }

void ScriptErrorText(std::string_view text, int line) {
  start::LineList lines = start::MessageLines(129, {std::to_string(line)});
  lines.emplace_back(" ");
  lines.emplace_back(text);
  lines.emplace_back(" ");
  ui::ShowLines(-1, -1, lines, ui::g_settings.attentionAttr);
  ui::ReadKeyCode();
  RemindAndStop();
}

void ScriptProblem(std::string_view text, int line) {
  if (!ui::ScriptProblemBox(text, line)) NormalEnd(false);
}

void NormalEnd(bool quiet) {
  if (!quiet) {
    if (g_run.completionStatus == kUnfinished) ui::PromptBox(start::FormatMessage(45));
    if (g_run.pendingFileCount != 0) ui::PromptBox(start::FormatMessage(47));
    if (g_run.systemFilesChanged & 0xFF) ui::PromptBox(start::FormatMessage(98));
  }
  throw ExitProgram{start::FatalExitCode(0)};
}

void RuntimeDefinitionError(std::string_view name, int number) {
  std::string text = "Error (";
  text.append(FirstWord(name));
  text += "): " + std::to_string(number + 1000);
  ScriptProblem(text, HereLine());
  throw ExitProgram{start::FatalExitCode(0)};
}

void InstallReportHooks() {
  start::g_messageHooks.missingArgument = [](bool onCurrentLine) {
    ScriptError(999, onCurrentLine ? HereLine() : 0);
  };
  ui::g_uiHooks.scriptError = [](int number) { ScriptErrorHere(number); };
  ui::g_uiHooks.scriptProblem = [](const std::string& text) { ScriptProblem(text, HereLine()); };
  ui::g_uiHooks.normalEnd = [](bool quiet) { NormalEnd(quiet); };
}

}  // namespace tvx::script
