// Assignments and counters: the system-variable assignments ("[BootDrive]
// := D" …), the user-variable assignment (any other line holding ":="), and
// IncrementNumber, DecrementNumber and IncrementString.
#pragma once

namespace tvx::script {

// Installs the handlers of the system variables, the user-variable
// assignment and the three counters.
void RegisterAssignmentCommands();

}  // namespace tvx::script
