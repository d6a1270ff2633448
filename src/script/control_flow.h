// The commands that change the order of the run: If/Else/EndIf on one
// condition, InCase, Procedure/Do/EndProcedure/Exit with the call stack of
// 50 levels that saves the If states and menu choices of the caller, GoTo
// to ":" labels and "[Point" lines, ForceError; and the button procedures
// that ReadKey runs, which share the call stack.
#pragma once

#include "script/script_line.h"

namespace tvx::script {

// Enters a call as Do does: the tables saved at the current depth, the
// return line recorded, the depth raised (script error 45 at 50).
void EnterCall(ScriptLine* returnLine);
// Leaves it as EndProcedure does: depth lowered, tables restored, the
// current line back at the return line (script error 46 at depth 0).
void ReturnFromCall();

// Installs the handlers of Do, Else, EndProcedure, Exit, ForceError, GoTo,
// If, InCase and Procedure, and the running of button procedures.
void RegisterControlFlowCommands();

}  // namespace tvx::script
