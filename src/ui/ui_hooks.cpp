#include "ui/ui_hooks.h"

#include "base/exit.h"
#include "start/start_state.h"

namespace tvx::ui {

UiHooks g_uiHooks;

void RaiseScriptError(int number) {
  if (g_uiHooks.scriptError) g_uiHooks.scriptError(number);
  start::FatalStop(31);
}

void RaiseScriptProblem(const std::string& text) {
  if (g_uiHooks.scriptProblem) {
    g_uiHooks.scriptProblem(text);
    return;
  }
  start::FatalStop();
}

void EndRunNormally(bool quiet) {
  if (g_uiHooks.normalEnd) g_uiHooks.normalEnd(quiet);
  throw base::ExitProgram{start::g_start.exitCodeSet ? start::g_start.scriptExitCode : 0};
}

}  // namespace tvx::ui
