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

// A key of the host's own: the handler sees every key as it arrives and
// answers true for one it took, which the program then never reads.
void SetHostKeyHandler(bool (*handler)(uint16_t key));
// Shows host text (UTF-8) on the bottom row for a moment, over the
// program's cells, which stay as they are: the overlay goes when its time
// is up or when the program draws on that row.
void ShowOverlay(const std::string& hostText);

}  // namespace tvx::display::terminal
