/*
 * Passes errors, problems and the normal end to the installed hooks, and ends the program itself
 * where a hook is missing or the run must not go on.
 */
#include "ui/ui_hooks.h"

#include "base/exit.h"
#include "program/start_state.h"

namespace tvx::ui {

UiHooks g_uiHooks;

void RaiseScriptError(int number) {
  if (g_uiHooks.scriptError) g_uiHooks.scriptError(number);
  program::FatalStop(31);
}

void RaiseScriptProblem(const std::string& text) {
  if (g_uiHooks.scriptProblem) {
    g_uiHooks.scriptProblem(text);
    return;
  }
  program::FatalStop();
}

void RaiseProblemThenStop(const std::string& text) {
  RaiseScriptProblem(text);
  throw base::ExitProgram{program::g_start.scriptExitCode};
}

void EndRunNormally(bool quiet) {
  if (g_uiHooks.normalEnd) g_uiHooks.normalEnd(quiet);
  // Without exitCodeSet the result is 0, whatever scriptExitCode holds.
  throw base::ExitProgram{program::g_start.exitCodeSet ? program::g_start.scriptExitCode : 0};
}

}  // namespace tvx::ui
