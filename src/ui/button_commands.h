// LetButton: binds a key to a procedure of the script. The procedure itself
// runs through UiHooks (the control flow's button procedures, wired at start).
#pragma once

namespace tvx::ui {

// Installs the LetButton handler.
void RegisterButtonCommands();

}  // namespace tvx::ui
