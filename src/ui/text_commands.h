// The script commands that put text on the main screen (".C", ".L", ".R",
// ".T", ClearScreen, GoToXY, PressAnyKey) and into pop-up windows (PopUp,
// TextBox … EndTextBox).
#pragma once

#include <string>

namespace tvx::ui {

// Installs their handlers in the dispatch table.
void RegisterTextCommands();

// A text line on the cursor's row, cut and placed by the kind ('C', 'L',
// 'R', 'T'), in ScreenAttr; the cursor does not move.
void WriteTextLine(char kind, std::string text);
// The command of a text line: argument 1 expanded; nothing without one.
void TextLineCommand(char kind);

}  // namespace tvx::ui
