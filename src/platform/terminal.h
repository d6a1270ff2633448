// The terminal display: the program's cells drawn on the alternate screen of
// the terminal, keys read raw from it. display.cpp chooses it; the rest of
// the program calls tvx::display.
#pragma once

#include <memory>

#include "platform/display_backend.h"

namespace tvx::display {

bool StandardStreamsAreTerminals();

// Reads terminfo and ESCDELAY, installs the signal handlers. Throws
// ConfigError when standard input or output is not a terminal.
std::unique_ptr<Backend> MakeTerminalBackend();

}  // namespace tvx::display
