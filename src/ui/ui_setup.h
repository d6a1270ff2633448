// Installs the screen code into the start sequence and the exit cleanup:
// hiding the cursor, "-m", taking the screen, giving it back, blinking and
// the cursor shape; and the pop-up wrap width of the message module.
#pragma once

namespace tvx::ui {

void InstallUiHooks();

// Start step 16: asks message 56 about the forced drive with the pop-up
// attribute replaced by the attention attribute; true when the user says
// it is removable.
bool AskForcedDriveRemovable(char drive);

}  // namespace tvx::ui
