// How the program stops. A fatal stop anywhere throws ExitProgram with the
// exit code; main catches it, runs the exit cleanup and returns the code, so
// nothing calls exit() in the middle of the program.
#pragma once

#include <stdexcept>
#include <string>

namespace tvx::base {

struct ExitProgram {
  int code;
};

// A malformed setting (TARVENIX_DRIVES, TARVENIX_MACHINE, a key script):
// main prints "tarvenix: <message>" on standard error and ends with 255
// before anything else happens.
struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace tvx::base
