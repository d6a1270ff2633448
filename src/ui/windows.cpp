/*
 * Keeps a stack of pop-up windows over a screen addressed by cell number. ShowLines wraps its
 * lines and passes them to OpenWindow, which measures, places, saves the cells beneath, draws and
 * adds the shadow; CloseWindow puts the saved cells back. Only the innermost window can be closed,
 * because its saved cells may be part of the window below. The stack and the settings for the next
 * window share g_windows, and headerText must be set before OpenWindow, which counts it in the
 * width, and is drawn afterwards by DrawHeader.
 */
#include "ui/windows.h"

#include <algorithm>

#include "base/exit.h"
#include "base/text_util.h"
#include "program/start_state.h"
#include "ui/ui_hooks.h"

namespace tvx::ui {

WindowState g_windows;

namespace {

constexpr int kUnableToSetUpWindow = 152;
constexpr int kMaxSourceLines = 25;
constexpr size_t kPopupTextBytes = 2000;

bool Bordered() { return g_settings.popupBorder != kBorderNone; }

// The alignment letter of a line (upper case), or 0 when it has no prefix.
char AlignmentOf(std::string_view text) {
  if (text.size() < 2 || text[0] != '.') return 0;
  const char a = base::AsciiUpper(text[1]);
  return (a == 'C' || a == 'I' || a == 'L' || a == 'R') ? a : 0;
}

// Cuts the text to `length` characters, the last three being "...".
std::string CutWithDots(std::string_view text, size_t length) {
  // "ABCDEFGH" cut to 6 gives "ABC..."; a result shorter than three characters becomes all dots.
  std::string cut(text.substr(0, length));
  for (size_t i = cut.size() >= 3 ? cut.size() - 3 : 0; i < cut.size(); ++i) cut[i] = '.';
  return cut;
}

// The window that could not be set up is never opened: its pending header
// and save-under setting must not pass to the problem box shown instead.
void DropPendingWindowSettings() {
  g_windows.headerText.clear();
  g_windows.noSaveUnder = false;
}

[[noreturn]] void UnableToSetUpWindow() {
  DropPendingWindowSettings();
  RaiseProblemThenStop(program::FormatMessage(kUnableToSetUpWindow));
}

// Goes to the start of the next row, or on the last row scrolls the area up by one and stays
// there. Column and row are 1-based within the area.
void NewTeletypeLine(CellIndex origin, int width, int height, int& column, int& row, uint8_t background) {
  column = 1;
  if (row < height) {
    ++row;
    return;
  }
  display::Cell line[kScreenColumns];
  const int w = std::min(width, kScreenColumns);
  // Runs from the top down, so each row is copied upwards before the next step overwrites it.
  for (int r = 1; r < height; ++r) {
    SaveCells(origin + r * kScreenColumns, w, line);
    RestoreCells(origin + (r - 1) * kScreenColumns, w, line);
  }
  const CellIndex last = origin + (height - 1) * kScreenColumns;
  FillRun(last, last + w, background, ReadCellAttr(origin));
}

}  // namespace

namespace {

void UpdateFocus() {
  WindowState& ws = g_windows;
  auto& item = ws.focusItem;
  if (ws.depth < item.window) item.width = 0;  // the menu's window is gone
  // The item keeps the focus up to topWindow. With the menu at depth 1 and its description box at
  // 2, a window at depth 3 takes the focus and gives it back when closed; falling to depth 0
  // forgets the item.
  if (item.width > 0 && ws.depth <= item.topWindow) {
    display::HintFocus(item.column, item.row, item.width, 1);
  } else if (ws.depth >= 0) {
    const WindowRecord& w = ws.stack[ws.depth];
    display::HintFocus(w.left, w.top, w.width, w.height);
  } else {
    display::HintFocus(0, 0, 0, 0);
  }
}

}  // namespace

void HintFocusItem(int column, int row, int width, int window) {
  auto& item = g_windows.focusItem;
  item.column = column;
  item.row = row;
  item.width = width;
  item.window = window;
  // Takes the current depth, so the description box must already be open when this is called.
  item.topWindow = g_windows.depth;
  UpdateFocus();
}

WindowRecord* InnermostWindow() { return g_windows.depth >= 0 ? &g_windows.stack[g_windows.depth] : nullptr; }

int PopupWrapWidth() { return (Bordered() ? 76 : 78) + (g_settings.mainBorder == kBorderNone ? 2 : 0); }

LineList WrapBoxLine(std::string_view rest, int width, bool dropUnsplit) {
  LineList pieces;
  // The minimum of 23 keeps w - 22 at 1 or more: the search below cannot run past the start of the
  // text, and each pass removes at least one character.
  const size_t w = size_t(std::max(width, 23));
  while (rest.size() > w) {
    size_t cut = std::string_view::npos;
    // For width 76 this tries positions 70 down to 54; with no blank there, the piece is the first
    // 54 characters.
    for (size_t p = w - 6, n = 0; n <= 16; --p, ++n) {
      if (rest[p] == ' ') {
        cut = p;
        break;
      }
    }
    if (cut != std::string_view::npos) {
      pieces.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(cut + 1);
    } else {
      pieces.emplace_back(rest.substr(0, w - 22));
      rest.remove_prefix(w - 22 + (dropUnsplit ? 1 : 0));
    }
  }
  pieces.emplace_back(rest);
  return pieces;
}

void OpenWindow(int row, int column, const LineList& source, AttributeWord attr) {
  WindowState& ws = g_windows;
  // There is one saved position for all windows, so opening a nested window overwrites it.
  ws.savedCursorColumn = CursorColumn();
  ws.savedCursorRow = CursorRow();

  // Long lines with a prefix are cut; the text width is the widest line
  // (prefixes .C .L .R not counted) or the header.
  const bool framed = g_settings.mainBorder != kBorderNone;
  const size_t longest = framed ? 78 : 80;
  LineList lines;
  lines.reserve(source.size());
  int textWidth = int(ws.headerText.size());
  for (const std::string& line : source) {
    std::string l = line;
    // With a main border a prefixed line of 90 characters becomes 74 characters and three dots.
    // Lines without a prefix are not cut here.
    if (!l.empty() && l[0] == '.' && l.size() > longest) l = CutWithDots(l, longest - 1);
    const char a = AlignmentOf(l);
    // ".I" stays counted: its two characters are not shown, but the indent takes up the same two
    // cells.
    const int length = int(l.size()) - ((a == 'C' || a == 'L' || a == 'R') ? 2 : 0);
    textWidth = std::max(textWidth, length);
    lines.push_back(std::move(l));
  }
  const bool bordered = Bordered();
  const int rows = std::min<int>(int(lines.size()), bordered ? 23 : 25);

  // Tested before depth is raised, because index kMaxWindows would lie outside the stack.
  if (ws.depth + 1 >= kMaxWindows) {
    program::g_start.windowOverflow = true;
    program::FatalStop();
  }

  const int height = bordered ? rows + 2 : rows;
  // With a border, the 4 are two frame cells and a blank inside each: a text of 20 gives a width
  // of 24.
  const int width = std::min(bordered ? textWidth + 4 : textWidth + 2, kScreenColumns);

  int top, left;
  if (row == -1) {
    top = (kScreenRows - height) / 2;
  } else if (row == -2) {
    // This row is not range-checked, so a tall window can reach below the screen. The row tests in
    // the saving, drawing and shadow steps below skip those rows.
    top = ws.savedCursorRow - 1;
  } else {
    // Both position checks come before the stack is changed, so the problem box opens on the stack
    // as it was.
    if (row < 1 || row + height - 1 > kScreenRows) UnableToSetUpWindow();
    top = row - 1;
  }
  if (column == -1) {
    left = (kScreenColumns - width) / 2;
  } else {
    if (column < 1 || column + width - 1 > kScreenColumns) UnableToSetUpWindow();
    left = column - 1;
  }

  ++ws.depth;
  WindowRecord& w = ws.stack[ws.depth];
  w = WindowRecord{};
  w.height = height;
  w.width = width;
  w.top = top;
  w.left = left;
  w.attr = attr;

  // Without saved cells CloseWindow pops the window but leaves its picture on the screen.
  if (!ws.noSaveUnder) {
    // The rectangle and its shadow area, the parts that lie on the screen.
    w.saved.assign(size_t(width + 1) * size_t(height + 1), display::Cell{});
    for (int r = 0; r <= height; ++r) {
      if (top + r < 0 || top + r >= kScreenRows) continue;
      // Cells right of the screen are left out, but each row still takes width + 1 places in
      // saved. CloseWindow must use the same count and the same row length.
      const int count = std::min(width + 1, kScreenColumns - left);
      SaveCells((top + r) * kScreenColumns + left, count, &w.saved[size_t(r) * size_t(width + 1)]);
    }
  }

  const BoxChars& box = g_settings.popupBoxChars;
  auto cellOf = [&](int r) { return (top + r) * kScreenColumns + left; };
  auto rowOnScreen = [&](int r) { return top + r >= 0 && top + r < kScreenRows; };
  if (bordered) {
    if (rowOnScreen(0)) {
      // The whole edge is drawn first and the corners over it. In BoxChars, 0 is the horizontal
      // and 1 the vertical line, 2 and 3 are the top corners, 4 and 5 the bottom ones.
      FillRun(cellOf(0), cellOf(0) + width, box[0], attr);
      FillRun(cellOf(0), cellOf(0) + 1, box[2], attr);
      FillRun(cellOf(0) + width - 1, cellOf(0) + width, box[3], attr);
    }
    for (int i = 1; i <= height - 2; ++i)
      if (rowOnScreen(i)) DrawWindowLine(cellOf(i), width, lines[size_t(i - 1)], attr);
    if (rowOnScreen(height - 1)) {
      const CellIndex b = cellOf(height - 1);
      FillRun(b, b + width, box[0], attr);
      FillRun(b, b + 1, box[4], attr);
      FillRun(b + width - 1, b + width, box[5], attr);
    }
  } else {
    for (int i = 0; i < height; ++i)
      if (rowOnScreen(i)) DrawWindowLine(cellOf(i), width, lines[size_t(i)], attr);
  }

  if (g_settings.shadows) {
    // Shadow cells beyond the right edge or the last row are left out.
    const AttributeWord s = g_settings.shadowAttr;
    if (width < kScreenColumns && left + width < kScreenColumns) {
      for (int r = 1; r < height; ++r)
        if (rowOnScreen(r)) SetRunAttr(cellOf(r) + width, 1, s);
    }
    if (rowOnScreen(height)) {
      // The shadow row starts one cell to the right: left 10 and width 20 cover columns 11 to 30.
      // That is still inside the saved area, so closing the window removes it too.
      const int count = std::min(width == kScreenColumns ? 79 : width, kScreenColumns - (left + 1));
      SetRunAttr(cellOf(height) + 1, count, s);
    }
  }
  UpdateFocus();
}

void ShowLines(int row, int column, const LineList& lines, AttributeWord attr) {
  if (lines.size() > size_t(kMaxSourceLines)) {
    DropPendingWindowSettings();
    // This returns when the user chooses to go on, so the normal end has to follow. The pending
    // settings were dropped first because the report may open a box of its own.
    RaiseScriptProblem(program::FormatMessage(kUnableToSetUpWindow));
    EndRunNormally(false);
  }
  // The wrapped lines as the pop-up text buffer holds them: at most 25
  // lines and 2000 bytes with their terminators.
  const int width = PopupWrapWidth();
  LineList wrapped;
  size_t bytes = 0;
  for (const std::string& line : lines) {
    for (std::string& piece : WrapBoxLine(line.empty() ? std::string_view(" ") : std::string_view(line), width, false)) {
      // The 1 is the terminator: 25 pieces of 79 characters come to exactly 2000 bytes and fit,
      // while of pieces of 80 characters only 24 do.
      if (wrapped.size() >= size_t(kMaxSourceLines) || bytes + piece.size() + 1 > kPopupTextBytes) break;
      bytes += piece.size() + 1;
      wrapped.push_back(std::move(piece));
    }
  }
  OpenWindow(row, column, wrapped, attr);
}

void CloseWindow() {
  WindowState& ws = g_windows;
  if (ws.depth < 0) return;
  WindowRecord& w = ws.stack[ws.depth];
  if (!w.saved.empty()) {
    for (int r = 0; r <= w.height; ++r) {
      if (w.top + r < 0 || w.top + r >= kScreenRows) continue;
      const int count = std::min(w.width + 1, kScreenColumns - w.left);
      RestoreCells((w.top + r) * kScreenColumns + w.left, count, &w.saved[size_t(r) * size_t(w.width + 1)]);
    }
  }
  // Also frees the saved cells, so an unused stack entry holds no memory for them.
  w = WindowRecord{};
  --ws.depth;
  SetCursor(ws.savedCursorColumn, ws.savedCursorRow);
  UpdateFocus();
}

void DropWindow() {
  WindowState& ws = g_windows;
  if (ws.depth < 0) return;
  ws.stack[ws.depth] = WindowRecord{};
  --ws.depth;
  UpdateFocus();
}

void DrawWindowLine(CellIndex cell, int width, std::string_view text, AttributeWord attr) {
  if (width <= 0) return;
  const bool bordered = Bordered();
  // The row is put together in memory, frame included, and written in one go.
  std::string line(size_t(width), ' ');
  if (bordered) line.front() = line.back() = char(g_settings.popupBoxChars[1]);
  const int area = bordered ? 2 : 1;

  if (text.size() >= 3 && text[2] == '[') {
    // With width 20 and a field of 4 cells, the text ".c[    ]" has 8 characters: (20 - 8) / 2 + 2
    // = 8. The centred "[    ]" starts at 7, so 8 is the first cell behind the bracket.
    g_windows.inputFieldColumn = cell % kScreenColumns + (width - int(text.size())) / 2 + 2;
    g_windows.inputFieldRow = cell / kScreenColumns;
  }

  std::string_view shown = text;
  int position = area;
  if (const char a = AlignmentOf(text)) {
    shown = text.substr(2);
    const int t = int(shown.size());
    switch (a) {
      case 'C': position = (width - t) / 2; break;
      case 'I': position = area + 2; break;
      case 'L': position = area; break;
      // With a border, width 24 and 5 characters this gives 17: the text fills 17 to 21, 22 stays
      // blank and 23 is the frame.
      case 'R': position = width - 1 - (bordered ? 1 : 0) - t; break;
    }
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    const int at = position + int(i);
    // A centred or right-aligned text wider than the window starts at a negative position; what
    // falls outside the row is dropped.
    if (at >= 0 && at < width) line[size_t(at)] = shown[i];
  }
  WriteText(cell, width, line, attr);
}

void DrawHeader(std::string& text) {
  const WindowRecord* w = InnermostWindow();
  if (!Bordered() || w == nullptr) return;
  // Works on a copy, since the prefix and the cut must not change the caller's text before it is
  // emptied at the end.
  std::string header = text;
  int length = int(header.size());
  // width - 2 is the room between the corners.
  if (length > w->width - 2) {
    length = std::max(w->width - 3, 0);
    header = CutWithDots(header, size_t(length));
  }
  int start;
  std::string_view shown = header;
  const char a = AlignmentOf(header);
  if (a == 'L') {
    start = w->left + 1;
  } else if (a == 'R') {
    start = w->left + w->width - length - 3;
  } else {
    start = w->left + 1 + (w->width - length - 2) / 2;
  }
  if (a == 'C' || a == 'L' || a == 'R') shown.remove_prefix(2);
  WriteText(w->top * kScreenColumns + start, int(shown.size()), shown, w->attr);
  text.clear();
}

std::string_view ScrollMarkText(ScrollMark mark) {
  switch (mark) {
    case ScrollMark::kMoreBelow: return "  \x19 ";
    case ScrollMark::kMoreAbove: return "  \x18 ";
    case ScrollMark::kBoth: break;
  }
  return " \x19\x18 ";
}

void DrawScrollMark(ScrollMark mark) {
  const WindowRecord* w = InnermostWindow();
  const std::string_view text = ScrollMarkText(mark);
  const int length = int(text.size());
  // The mark needs its 4 cells plus 4 more; at the smallest width, 8, it starts right behind the
  // left corner.
  if (!Bordered() || w == nullptr || w->width < length + 4) return;
  const CellIndex at = (w->top + w->height - 1) * kScreenColumns + w->left + w->width - length - 3;
  WriteText(at, length, text, w->attr);
}

void TeletypeWrite(std::string_view text) {
  bool newLine = false;
  // Only one final newline is taken off, and it is carried out after the text has been written.
  if (!text.empty() && text.back() == '\n') {
    newLine = true;
    text.remove_suffix(1);
  }
  WindowRecord* w = InnermostWindow();
  CellIndex origin;
  int width, height, column, row;
  uint8_t background;
  // Without a window the cursor itself is the output position; a window keeps its own in its
  // record, so output there leaves the cursor alone.
  if (w == nullptr) {
    const bool framed = g_settings.mainBorder != kBorderNone;
    // 81 is one row of 80 cells plus one cell, the first position inside the frame.
    origin = framed ? 81 : 0;
    width = framed ? 78 : 80;
    height = framed ? 23 : 25;
    column = CursorColumn();
    row = CursorRow();
    background = g_settings.backgroundChar;
  } else {
    const bool bordered = Bordered();
    origin = w->top * kScreenColumns + w->left + (bordered ? 81 : 0);
    width = w->width - (bordered ? 2 : 0);
    height = w->height - (bordered ? 2 : 0);
    column = w->teletypeColumn;
    row = w->teletypeRow;
    background = ' ';
  }
  if (width > 0 && height > 0) {
    while (!text.empty()) {
      const std::string_view piece = text.substr(0, size_t(width));
      text.remove_prefix(piece.size());
      const int length = int(piece.size());
      // A piece that does not fit is moved whole to a new line: at column 70 of 78, 20 characters
      // give 69 + 20 = 89, so they start on the next row. After a full row column is width + 1,
      // and the line changes only when more text comes.
      if (column - 1 + length > width) NewTeletypeLine(origin, width, height, column, row, background);
      const CellIndex at = origin + (row - 1) * kScreenColumns + (column - 1);
      // In a window the text takes the attribute already at its first cell.
      WriteText(at, length, piece, w == nullptr ? g_settings.screenAttr : ReadCellAttr(at));
      column += length;
    }
    if (newLine) NewTeletypeLine(origin, width, height, column, row, background);
  }
  if (w == nullptr) {
    SetCursor(column, row);
  } else {
    w->teletypeColumn = column;
    w->teletypeRow = row;
  }
}

void ResetWindowState() {
  for (WindowRecord& w : g_windows.stack) w = WindowRecord{};
  g_windows = WindowState{};
  // The depth is -1 again, so this sets the hint to nowhere.
  UpdateFocus();
}

}  // namespace tvx::ui
