// Screen dumps: the text form of the 80 x 25 cells that TARVENIX_SCREEN_DUMP
// and TARVENIX_SCREEN_LOG receive.
//
//   === screen N (key|exit)
//   25 rows of 80 characters, code page 437 shown as UTF-8 (0x00 as a blank)
//   --- attributes
//   25 rows of 160 upper-case hex digits, two per cell
//   --- cursor COLUMN,ROW visible|hidden        (0-based screen positions)
#pragma once

#include <string>

#include "platform/display.h"

namespace tvx::display {

enum class DumpKind { kKey, kExit };

// Appends one dump, each line ending with "\n".
void AppendScreenDump(std::string& out, int number, DumpKind kind, const Cell* cells,
                      int cursorColumn, int cursorRow, bool cursorVisible);

}  // namespace tvx::display
