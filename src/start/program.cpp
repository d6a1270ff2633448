#include "start/program.h"

#include <cstdio>

#include "platform/exit.h"

namespace tvx::start {

int Main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  try {
    // The start sequence is built here step by step.
    return 0;
  } catch (const ConfigError& e) {
    std::fprintf(stderr, "tarvenix: %s\n", e.what());
    return 255;
  } catch (const ExitProgram& e) {
    return e.code;
  }
}

}  // namespace tvx::start
