// The commands that change the order of the run: If/Else/EndIf on one
// condition, InCase, Procedure/Do/EndProcedure/Exit with the call stack of
// 50 levels that saves the If states and menu choices of the caller, GoTo
// to ":" labels and "[Point" lines, ForceError; and the button procedures
// that ReadKey runs, which share the call stack.
#pragma once

#include <string>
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

// A button procedure, in two steps around the screen save of ReadKey.
// EnterButtonProcedure finds the Procedure line of the name (ButtonProcedure)
// and enters it as Do does, keeping the interrupted line and its arguments.
// RunButtonProcedure runs its lines up to its EndProcedure (an Exit of its
// own goes there at once), leaves it as EndProcedure does and puts the
// interrupted line back.
void EnterButtonProcedure(const std::string& name);
void RunButtonProcedure();

// No button procedure interrupting a line.
void ResetControlFlowState();

// Installs the handlers of Do, Else, EndProcedure, Exit, ForceError, GoTo,
// If, InCase and Procedure, and the argument checks of Do, GoTo, If and
// InCase.
void RegisterControlFlowCommands();

}  // namespace tvx::script
