/*
 * Prints a prefixed error line and returns the failing exit status.
 */
#include "pack/commands.h"

#include <cstdio>

namespace tvx::pack {

int Fail(const std::string& message) {
  std::fprintf(stderr, "tarvenix-pack: %s\n", message.c_str());
  return 1;
}

}  // namespace tvx::pack
