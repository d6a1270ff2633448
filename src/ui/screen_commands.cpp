/*
 * Connects the screen code and the interpreter in both directions. RegisterScreenCommands installs
 * the command handlers of each group, then fills g_uiHooks, through which the screen code reports
 * errors and ends the run, and g_runHooks, through which the interpreter shows boxes. The small
 * functions at the top fit the interpreter's calls to the form of these hooks.
 */
#include "ui/screen_commands.h"

#include <string>

#include "script/errors.h"
#include "script/interpreter.h"
#include "script/run_hooks.h"
#include "ui/boxes.h"
#include "ui/browse_commands.h"
#include "ui/button_commands.h"
#include "ui/dialog_commands.h"
#include "ui/menu_commands.h"
#include "ui/setting_commands.h"
#include "ui/text_commands.h"
#include "ui/trace_view.h"
#include "ui/ui_hooks.h"
#include "ui/ui_setup.h"

namespace tvx::ui {

namespace {

void ReportError(int number) { script::ScriptErrorHere(number); }
void ReportProblem(const std::string& text) { script::ScriptProblem(text, int(script::CurrentLineNumber) + 1); }
void EndNormally(bool quiet) { script::NormalEnd(quiet); }
void AllowNotices() { g_boxes.noticesAllowed = true; }

}  // namespace

void RegisterScreenCommands() {
  InstallUiHooks();
  RegisterTextCommands();
  RegisterSettingCommands();
  RegisterButtonCommands();
  RegisterMenuCommands();
  RegisterDialogCommands();
  RegisterBrowseCommands();
  InstallTraceView();

  g_uiHooks.scriptError = &ReportError;
  g_uiHooks.scriptProblem = &ReportProblem;
  g_uiHooks.normalEnd = &EndNormally;

  script::RunHooks& run = script::g_runHooks;
  run.errorLines = &ErrorLinesBox;
  run.promptBox = &PromptBox;
  run.attentionYesNo = &AttentionYesNoBox;
  run.allowNotices = &AllowNotices;
}

}  // namespace tvx::ui
