// The commands that change the order of the run: If/Else/EndIf on one
// condition, InCase, Procedure/Do/EndProcedure/Exit with the call stack of
// 50 levels that saves the If states and menu choices of the caller, GoTo
// to ":" labels and "[Point" lines, ForceError; and the button procedures
// that ReadKey runs, which share the call stack.
#pragma once

#include <string_view>

#include "script/script_line.h"

namespace tvx::script {

// Enters a call as Do does: the tables saved at the current depth, the
// return line recorded, the depth raised (script error 45 at 50).
void EnterCall(ScriptLine* returnLine);
// Leaves it as EndProcedure does: depth lowered, tables restored, the
// current line back at the return line (script error 46 at depth 0).
void ReturnFromCall();

// The Procedure line a button bound to `name` runs: the first Procedure
// line whose first argument holds the whole name (any case) followed by the
// end or white space. A Procedure line without a name met first is script
// error 164 on that line; none found is script error 165.
ScriptLine* ButtonProcedure(std::string_view name);

// Installs the handlers of Do, Else, EndProcedure, Exit, ForceError, GoTo,
// If, InCase and Procedure, the argument checks of Do, GoTo and InCase, and
// the running of button procedures.
void RegisterControlFlowCommands();

}  // namespace tvx::script
