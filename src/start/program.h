// The program's entry: the start sequence, the exit cleanup, the exit code.
#pragma once

namespace tvx::start {

// Runs the installer with the host's arguments and returns the exit status.
// The program must be wired first (start/wiring.h; main does it).
int Main(int argc, char** argv);

}  // namespace tvx::start
