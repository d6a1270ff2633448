// LetButton: binds a key to a procedure of the script. The procedure itself
// runs through UiHooks, installed by the control flow commands.
#pragma once

namespace tvx::ui {

// Installs the LetButton handler.
void RegisterButtonCommands();

}  // namespace tvx::ui
