// LetButton, and the running of a bound key's procedure on the call stack
// as Do and EndProcedure use it (the seam ReadKey calls through UiHooks).
#pragma once

namespace tvx::ui {

// Installs the LetButton handler and the button-procedure hooks.
void RegisterButtonCommands();

}  // namespace tvx::ui
