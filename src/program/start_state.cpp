/*
 * Defines the program-wide start state and hooks; a fatal stop throws base::ExitProgram, so
 * control leaves through whatever catches it.
 */
#include "program/start_state.h"

#include "base/exit.h"
#include "program/start_hooks.h"

namespace tvx::program {

StartState g_start;
StartHooks g_startHooks;

void ResetStartState() { g_start = StartState{}; }

int FatalExitCode(int defaultCode) { return g_start.exitCodeSet ? g_start.scriptExitCode : defaultCode; }

void FatalStop(int defaultCode) { throw base::ExitProgram{FatalExitCode(defaultCode)}; }

}  // namespace tvx::program
