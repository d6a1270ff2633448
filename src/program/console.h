// Standard output before the screen is taken: the start line, the start and
// compile errors, the progress bar of a long script. The texts are code page
// 437 and go out as UTF-8, as every text of the host does: a raw upper-half
// byte would be no character at all on the host (and on a terminal the
// progress bar's backspaces would then eat text).
#pragma once

#include <string>
#include <string_view>

namespace tvx::program {

struct ConsoleState {
  std::string* capture = nullptr;  // when set, output is appended here instead
  bool hostText = true;            // convert to UTF-8 on the way out
  bool progressAllowed = true;     // the building tool's check draws no bar
  bool progressShown = false;
  int progressCells = 0;           // solid cells drawn last
};

extern ConsoleState g_console;

void ResetConsole();

void Print(std::string_view text);
void FlushConsole();

// The bar of 20 cells shown while a script over 10000 bytes is read and
// compiled: 21 spaces to start, then each step 20 backspaces, the solid
// cells (character 254) and spaces up to 20 cells.
void ProgressStart();
void ProgressShow(int cells);   // only while the bar is shown
void ProgressClear();           // 20 backspaces and 20 spaces; only while shown

}  // namespace tvx::program
