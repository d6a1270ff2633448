// The 80 x 25 text screen: the screen settings, the cell operations, the
// cursor in script coordinates, taking the screen over and giving it back,
// and the main screen with its frame and its top and bottom lines.
//
// Cells are addressed by CellIndex = row * 80 + column; runs continue from
// the end of one row to the start of the next. Attributes travel as
// AttributeWords: the BIOS attribute in the high byte, 0 in the low byte.
// Writes outside the 2000 cells are dropped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace tvx::ui {

using AttributeWord = uint16_t;
using CellIndex = int;

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCells = kScreenColumns * kScreenRows;

// A text holding this byte anywhere is drawn grayed.
inline constexpr uint8_t kGrayMarker = 0xFF;

enum BorderStyle : uint8_t { kBorderNone = 0, kBorderSingle = 1, kBorderDouble = 2, kBorderWide = 3 };

// Horizontal, vertical, top-left, top-right, bottom-left, bottom-right.
using BoxChars = std::array<uint8_t, 6>;
inline constexpr BoxChars kSingleBoxChars = {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
inline constexpr BoxChars kDoubleBoxChars = {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};
inline constexpr BoxChars kWideBoxChars = {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB};

// The settings the Set… commands change; saved and put back around a button
// procedure (all but popupBoxChars).
struct ScreenSettings {
  uint8_t backgroundChar = 0x20;
  BorderStyle mainBorder = kBorderNone;
  BorderStyle popupBorder = kBorderSingle;
  AttributeWord screenAttr = 0x1700;
  AttributeWord bottomLineAttr = 0x7F00;
  AttributeWord topLineAttr = 0x7F00;
  AttributeWord attentionAttr = 0x4F00;
  AttributeWord popupAttr = 0x3F00;
  AttributeWord shadowAttr = 0x0700;
  AttributeWord monoMenuAttr = 0x0700;
  bool shadows = true;
  BoxChars popupBoxChars = kSingleBoxChars;
  std::string topLineText;      // at most 80 characters, centred on row 0
  std::string bottomLineText;   // at most 80 characters, centred on row 24
};

extern ScreenSettings g_settings;

// The interface switches of the colour and setting commands.
struct UiSwitches {
  bool checkMarks = true;   // single-choice menus show a check mark
  bool allowExit = true;    // Ctrl-X offers to quit
};

extern UiSwitches g_switches;

// What the screen code knows about the display and what it kept of the DOS
// screen when it took it over.
struct ScreenState {
  bool colourDisplay = true;    // from the adapter; cleared by "-m"
  bool cgaAdapter = false;
  bool ansiLoaded = false;      // the ANSI console driver test at take-over
  std::vector<display::Cell> dosScreenCopy;
  int dosCursorColumn = 0, dosCursorRow = 0;
  bool cursorShapeKept = false;
  uint16_t keptCursorShape = 0;
};

extern ScreenState g_screen;

// The frame characters of a main-border style (NONE: the background
// character in all six places).
BoxChars MainBorderChars(BorderStyle style);
// The frame characters of a pop-up border style (NONE: unchanged).
BoxChars PopupBorderChars(BorderStyle style, const BoxChars& current);

// Cell operations.
void FillRun(CellIndex start, CellIndex end, uint8_t ch, AttributeWord attr);
void FillColumn(CellIndex start, CellIndex end, uint8_t ch, AttributeWord attr);
// Writes exactly `length` bytes of the text (blanks behind its end); a text
// holding the gray marker is drawn with a light-gray foreground except for
// the shading and box-drawing characters 0xB0 … 0xDF.
void WriteText(CellIndex start, int length, std::string_view text, AttributeWord attr);
void SaveCells(CellIndex start, int count, display::Cell* buffer);
void RestoreCells(CellIndex start, int count, const display::Cell* buffer);
void SetRunAttr(CellIndex start, int count, AttributeWord attr);
void SetColumnAttr(CellIndex start, int count, AttributeWord attr);
AttributeWord ReadCellAttr(CellIndex cell);
uint8_t ReadCellChar(CellIndex cell);

// The cursor in script coordinates: 1-based, counted from the first cell
// inside the main frame when there is one.
void SetCursor(int column, int row);
int CursorColumn();
int CursorRow();
// Screen position of a script coordinate (column or row).
int ScreenPositionOf(int scriptPosition);
void HideCursor();
void ShowCursor();

// "-m": the colour-display flag cleared, so that the screen takes the
// monochrome attributes.
void ForceMonochrome();

// Takes the screen over: the DOS screen and cursor kept, the monochrome or
// CGA attribute defaults, blinking off, the ANSI test, ClearScreen.
void TakeScreen();
// Fills the screen with the background character in ScreenAttr, draws the
// main screen, puts the cursor at script (1, 1) and marks the screen taken.
void ClearScreen();
// The main frame and the two line texts, over what is on the screen.
void DrawMainScreen();

// The screen steps of the exit cleanup: gives the display back (the final
// dump shows the program's last screen), hides the cursor, writes the kept
// DOS screen back (blank cells in 0x07 with the cursor at 0,0 when asked to
// clear) and puts the cursor where it was.
void RestoreDosScreen(bool clearScreen);
// Blinking back on and the cursor shape kept at the first hide or show.
void RestoreBlinkingAndCursor();

// Puts the screen code's state back to its start values.
void ResetScreenState();

}  // namespace tvx::ui
