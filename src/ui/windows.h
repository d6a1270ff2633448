// Pop-up windows: the window stack with the cells saved under each window
// and its shadow, the wrapping of a box's lines, the drawing of a window's
// lines, headers and scroll marks, and the teletype writer for running
// output.
//
// Line lists are program::LineList (a vector of lines). A line may begin with
// an alignment prefix: ".C" centred, ".L" left, ".R" right (the two
// characters are not shown) or ".I" (indented by two cells), in either
// case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "program/messages.h"
#include "ui/screen.h"

namespace tvx::ui {

using program::LineList;

inline constexpr int kMaxWindows = 25;

struct WindowRecord {
  int height = 0;       // rows including the frame
  int width = 0;        // cells including the frame
  int top = 0;          // 0-based screen row
  int left = 0;         // 0-based screen column
  std::vector<display::Cell> saved;   // (width + 1) × (height + 1) cells, row by row; empty without save-under
  AttributeWord attr = 0;
  int teletypeColumn = 1, teletypeRow = 1;
};

struct WindowState {
  WindowRecord stack[kMaxWindows];
  int depth = -1;                 // index of the innermost open window, -1 when none
  bool noSaveUnder = false;       // OpenWindow saves nothing (TextBox)
  int savedCursorColumn = 1, savedCursorRow = 1;   // script coordinates, shared by all windows
  std::string headerText;         // drawn on the top border by DrawHeader
  int maxVisibleLines = 0;        // 0: no limit
  int inputFieldColumn = 0, inputFieldRow = 0;     // screen position recorded by DrawWindowLine
  // The highlighted item of the running menu (HintFocusItem).
  struct {
    int column = 0, row = 0, width = 0;  // width 0: none
    int window = 0, topWindow = 0;       // the menu's window and the innermost one with it
  } focusItem;
};

extern WindowState g_windows;

// The innermost open window, or null.
WindowRecord* InnermostWindow();

// The wrap width of box lines: 76 with a pop-up border, 78 without, plus 2
// without a main border.
int PopupWrapWidth();

// Splits a line into pieces of at most `width` characters: the last blank
// from position width-6 back over 16 more characters ends a piece and is
// dropped; without one the piece is the first width-22 characters, and
// `dropUnsplit` also drops the character behind it.
LineList WrapBoxLine(std::string_view line, int width, bool dropUnsplit);

// Opens a window of the lines at a 1-based screen row and column (-1:
// centred; the row also -2: at the cursor). A position off the screen is
// reported as message 152 through ScriptProblem and then ends the program;
// a 26th window sets the window-overflow flag and ends it. An empty line is
// drawn as an empty row.
void OpenWindow(int row, int column, const LineList& lines, AttributeWord attr);

// Wraps the lines to the pop-up width and opens the window. More than 25
// lines: message 152 through ScriptProblem, then the normal end.
void ShowLines(int row, int column, const LineList& lines, AttributeWord attr);

// Restores the cells under the innermost window, pops it and puts the
// cursor back where it was when the window opened. Nothing without a window.
void CloseWindow();

// Pops the innermost window without restoring anything (a window opened
// without save-under that stays on the screen).
void DropWindow();

// The display's focus hint follows the windows: a menu's highlighted item
// (0-based screen column and row, width in cells) while the innermost window
// is the menu's own window `window` or one it opened with it (its
// description box), else the innermost window, else nowhere. Closing the
// menu's window forgets the item.
void HintFocusItem(int column, int row, int width, int window);

// One row of a window, frame characters included, at `cell`.
void DrawWindowLine(CellIndex cell, int width, std::string_view text, AttributeWord attr);

// Draws the text on the top border of the innermost window and empties it.
void DrawHeader(std::string& text);

enum class ScrollMark { kMoreBelow, kMoreAbove, kBoth };
std::string_view ScrollMarkText(ScrollMark mark);
// Draws the mark on the bottom border of the innermost window.
void DrawScrollMark(ScrollMark mark);

// Writes text at the running output position (the innermost window's
// inside, or the usable screen); a final "\n" asks for a new line.
void TeletypeWrite(std::string_view text);

// Empties the window stack and the window settings (tests).
void ResetWindowState();

}  // namespace tvx::ui
