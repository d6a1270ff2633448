// The terminal display's signal handling.
//
// A signal that ends the program (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT)
// or stops it (SIGTSTP) first puts the terminal back as the user had it: it
// writes the prepared reset bytes while the screen is up and restores the
// saved modes while raw mode is in force; one that ends it also removes the
// files of this run (platform/run_files.h). A resize (SIGWINCH) and a continue
// after a stop (SIGCONT) are only recorded; the display acts on them at its
// next flush or key read, woken from its poll by the wake-up pipe.
//
// The handlers are async-signal-safe: they read flags and bytes prepared
// here beforehand, call only write(2), tcsetattr(3), unlinkat(2),
// sigaction(2) and raise(3), and keep errno. Nothing else in the program runs in a handler.
#pragma once

#include <termios.h>

#include <string_view>

namespace tvx::display::terminal_signals {

// Installs the handlers (once; a signal ignored when the program started,
// as under nohup, stays ignored) and opens the wake-up pipe. `inFd` is the
// terminal the modes belong to, `outFd` the one the reset bytes go to.
void Install(int inFd, int outFd);

// The bytes that restore the screen (cut at 512 bytes). A handler that
// runs while they change writes none.
void SetResetBytes(std::string_view bytes);

// The user's modes, which the handlers restore.
termios& SavedModes();

// What is in force, as the handlers see it.
void SetRawMode(bool inForce);
bool RawMode();
void SetScreenUp(bool up);
bool ScreenUp();

// A resize or a continue since the last call that took it.
bool TakeResize();
bool TakeContinue();
bool ResizeOrContinuePending();

// Readable after a resize or a continue (-1 without a pipe); DrainWake
// empties it.
int WakeFd();
void DrainWake();

}  // namespace tvx::display::terminal_signals
