// The trace view, the script author's debugging aid: while trace mode is
// on, every line the interpreter is about to run (assignments excepted) is
// shown with its number, the system variables and every user variable in a
// scrolling window titled " ScriptView " at the top of the screen; Escape
// lets the line run.
#pragma once

#include <string_view>

#include "program/messages.h"

namespace tvx::ui {

// The lines of the view for a script line (0-based number): the line, the
// six system variables, then the Number, Directory, Text and Logical
// variables in table order.
program::LineList TraceLines(uint32_t lineNumber, std::string_view lineText);

// Shows the view and returns when it is closed. Nothing for a line without
// text or while trace mode is off.
void ShowTrace(std::string_view lineText);

}  // namespace tvx::ui
