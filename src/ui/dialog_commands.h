// Dialog … EndDialog: a block of text shown for a time, until a key or in
// the scrolling window, or asked about: the installation directory, the
// boot or source drive letter, or a value for a script variable.
#pragma once

namespace tvx::ui {

void RegisterDialogCommands();

}  // namespace tvx::ui
