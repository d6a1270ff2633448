// The terminal display: the program's cells drawn on the alternate screen of
// the terminal on standard output, keys read raw from standard input.
// Used by display.cpp only; the rest of the program calls tvx::display.
#pragma once

#include <cstdint>
#include <string>

namespace tvx::display::terminal {

bool StandardStreamsAreTerminals();

// Reads terminfo and ESCDELAY, installs the signal handlers. Throws
// ConfigError when standard input or output is not a terminal.
void Init();

void Take();
void GiveBack(bool clearScreen);
void Flush();
void FlushSoon();
uint16_t WaitKey();
bool KeyWaiting();
void DropTypeAhead();
void Suspend();
void Resume();
// Text for the ordinary terminal, written only while suspended.
void WriteWhileSuspended(const std::string& hostText);
void Bell();

void SetFatalExitCodeSource(int (*code)());

}  // namespace tvx::display::terminal
