// The terminal display: the program's cells drawn on the alternate screen of
// the terminal, keys read raw from it. display.cpp chooses it; the rest of
// the program calls tvx::display.
//
// Keys come from standard input, which must be a terminal. The cells go to
// standard output when it is a terminal, else to the controlling terminal
// (/dev/tty): with the output piped to a log or a file the installation is
// still drawn where the user sits, and what the program prints before and
// after the screen goes to the pipe.
#pragma once

#include <memory>

#include "platform/display_backend.h"

namespace tvx::display {

// The default display is the terminal: standard input is a terminal, and
// so is standard output, or standard error is and /dev/tty opens.
bool TerminalAtHand();

// Reads terminfo and ESCDELAY, installs the signal handlers. Throws
// ConfigError unless standard input is a terminal and standard output or
// /dev/tty is one.
std::unique_ptr<Backend> MakeTerminalBackend();

}  // namespace tvx::display
