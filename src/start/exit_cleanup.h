// The cleanup that runs at every exit once the start sequence registered it:
// the DOS screen and cursor come back, message 78 after a memory failure,
// the script's exit message, the Ctrl-Break vector, the swap file, and the
// temporary files of this run.
#pragma once

namespace tvx::start {

// Marks the cleanup as registered (start step 8).
void RegisterExitCleanup();

// Runs the cleanup if it was registered, once.
void RunExitCleanup();

}  // namespace tvx::start
