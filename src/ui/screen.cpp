/*
 * Draws text, fills and frames straight into the display's cell array and holds the settings and
 * display state as globals. TakeScreen comes first: it keeps the DOS screen and cursor, adapts the
 * attributes to the adapter and ends in ClearScreen, which fills the cells and has DrawMainScreen
 * lay the frame and line texts on top. At the exit RestoreDosScreen writes the kept cells back and
 * RestoreBlinkingAndCursor makes the cursor visible again. Script cursor positions depend on the
 * main border setting, which shifts them by one.
 */
#include "ui/screen.h"

#include <algorithm>

#include "platform/machine.h"
#include "program/start_state.h"
#include "ui/ui_hooks.h"

namespace tvx::ui {

ScreenSettings g_settings;
UiSwitches g_switches;
ScreenState g_screen;

namespace {

constexpr uint16_t kHiddenCursorShape = 0x2000;  // start line 0x20: invisible
constexpr AttributeWord kMonoAttr = 0x0700;
constexpr AttributeWord kMonoBrightAttr = 0x0F00;

display::Cell* Cells() { return display::Cells(); }

bool OnScreen(CellIndex cell) { return cell >= 0 && cell < kScreenCells; }

uint8_t AttrByte(AttributeWord attr) { return uint8_t(attr >> 8); }

// Reads the shape once only: a second reading could pick up the hidden shape that HideCursor set,
// and ShowCursor would then restore an invisible cursor.
void KeepCursorShape() {
  if (g_screen.cursorShapeKept) return;
  g_screen.cursorShapeKept = true;
  g_screen.keptCursorShape = display::CursorShape();
}

}  // namespace

BoxChars MainBorderChars(BorderStyle style) {
  switch (style) {
    case kBorderSingle: return kSingleBoxChars;
    case kBorderDouble: return kDoubleBoxChars;
    case kBorderWide: return kWideBoxChars;
    default: break;
  }
  const uint8_t b = g_settings.backgroundChar;
  return {b, b, b, b, b, b};
}

BoxChars PopupBorderChars(BorderStyle style, const BoxChars& current) {
  switch (style) {
    case kBorderSingle: return kSingleBoxChars;
    case kBorderDouble: return kDoubleBoxChars;
    case kBorderWide: return kWideBoxChars;
    default: return current;
  }
}

void FillRun(CellIndex start, CellIndex end, uint8_t ch, AttributeWord attr) {
  start = std::max(start, 0);
  end = std::min(end, kScreenCells);
  display::Cell* cells = Cells();
  for (CellIndex i = start; i < end; ++i) cells[i] = {ch, AttrByte(attr)};
}

void FillColumn(CellIndex start, CellIndex end, uint8_t ch, AttributeWord attr) {
  end = std::min(end, kScreenCells);
  display::Cell* cells = Cells();
  // Rows above the screen are skipped, not clamped: raising a start of -1 to 0 would move the
  // column from 79 to 0.
  for (CellIndex i = start; i < end; i += kScreenColumns)
    if (i >= 0) cells[i] = {ch, AttrByte(attr)};
}

void WriteText(CellIndex start, int length, std::string_view text, AttributeWord attr) {
  if (length <= 0) return;
  const std::string_view shown = text.substr(0, std::min<size_t>(text.size(), size_t(length)));
  // The marker is looked for only in the part that is shown; one behind `length` does not gray the
  // text.
  const bool gray = shown.find(char(kGrayMarker)) != std::string_view::npos;
  const uint8_t plain = AttrByte(attr);
  // Keeps the background bits and sets the foreground to 7 without the intensity bit: 0x1F00
  // becomes 0x1700.
  const uint8_t grayed = AttrByte(AttributeWord((attr & 0xF700) | 0x0700));
  display::Cell* cells = Cells();
  for (int i = 0; i < length; ++i) {
    const CellIndex at = start + i;
    // The text index goes on over skipped cells, so a start of -2 shows the text from its third
    // character.
    if (!OnScreen(at)) continue;
    const uint8_t ch = size_t(i) < shown.size() ? uint8_t(shown[i]) : uint8_t(' ');
    const bool keeps = ch >= 0xB0 && ch <= 0xDF;
    cells[at] = {ch, gray && !keeps ? grayed : plain};
  }
}

void SaveCells(CellIndex start, int count, display::Cell* buffer) {
  const display::Cell* cells = Cells();
  for (int i = 0; i < count; ++i)
    if (OnScreen(start + i)) buffer[i] = cells[start + i];
}

void RestoreCells(CellIndex start, int count, const display::Cell* buffer) {
  display::Cell* cells = Cells();
  for (int i = 0; i < count; ++i)
    if (OnScreen(start + i)) cells[start + i] = buffer[i];
}

void SetRunAttr(CellIndex start, int count, AttributeWord attr) {
  display::Cell* cells = Cells();
  for (int i = 0; i < count; ++i)
    if (OnScreen(start + i)) cells[start + i].attr = AttrByte(attr);
}

void SetColumnAttr(CellIndex start, int count, AttributeWord attr) {
  display::Cell* cells = Cells();
  for (int i = 0; i < count; ++i) {
    const CellIndex at = start + i * kScreenColumns;
    if (OnScreen(at)) cells[at].attr = AttrByte(attr);
  }
}

AttributeWord ReadCellAttr(CellIndex cell) {
  return OnScreen(cell) ? AttributeWord(Cells()[cell].attr << 8) : AttributeWord(0);
}

uint8_t ReadCellChar(CellIndex cell) { return OnScreen(cell) ? Cells()[cell].ch : uint8_t(' '); }

// Without a frame, script position 1 is screen position 0; with one it is 1, as position 0 holds
// the frame. CursorColumn and CursorRow undo the same step and must change with it.
int ScreenPositionOf(int scriptPosition) {
  return g_settings.mainBorder == kBorderNone ? scriptPosition - 1 : scriptPosition;
}

void SetCursor(int column, int row) { display::SetCursor(ScreenPositionOf(column), ScreenPositionOf(row)); }

int CursorColumn() {
  const int c = display::CursorColumn();
  return g_settings.mainBorder == kBorderNone ? c + 1 : c;
}

int CursorRow() {
  const int r = display::CursorRow();
  return g_settings.mainBorder == kBorderNone ? r + 1 : r;
}

void HideCursor() {
  KeepCursorShape();
  display::SetCursorShape(kHiddenCursorShape);
}

void ShowCursor() {
  KeepCursorShape();
  display::SetCursorShape(g_screen.keptCursorShape);
}

void TakeScreen() {
  const machine::MachineFacts& facts = machine::Machine();
  ScreenState& s = g_screen;
  ScreenSettings& set = g_settings;
  // An earlier ForceMonochrome survives here, because this line can only turn the flag from true
  // to false.
  s.colourDisplay = s.colourDisplay && facts.colourDisplay && !program::g_start.forcedMonochrome;
  s.cgaAdapter = facts.video == machine::Video::CGA;
  display::Take();

  if (!s.colourDisplay) {
    set.topLineAttr = kMonoAttr;
    set.screenAttr = set.bottomLineAttr = set.attentionAttr = set.popupAttr = kMonoBrightAttr;
  }
  display::SetBlinking(false);

  // Must come before the cursor moves and ClearScreen overwrites the cells, or the exit would put
  // back the program's own screen.
  s.dosScreenCopy.assign(Cells(), Cells() + kScreenCells);
  s.dosCursorColumn = display::CursorColumn();
  s.dosCursorRow = display::CursorRow();

  if (s.cgaAdapter) {
    // Clears the top attribute bit, which selects blinking or a bright background: 0x9F00 becomes
    // 0x1F00.
    for (AttributeWord* a : {&set.screenAttr, &set.bottomLineAttr, &set.topLineAttr, &set.attentionAttr,
                             &set.popupAttr, &set.shadowAttr})
      *a &= 0x7FFF;
  }

  // The ANSI console test: the escape sequence that would move the cursor
  // is not printed here; the machine facts answer whether a driver is in.
  SetCursor(1, 1);
  s.ansiLoaded = facts.ansi;

  ClearScreen();
  if (g_uiHooks.prepareCriticalErrorBox) g_uiHooks.prepareCriticalErrorBox();
}

void ForceMonochrome() { g_screen.colourDisplay = false; }

void ClearScreen() {
  FillRun(0, kScreenCells, g_settings.backgroundChar, g_settings.screenAttr);
  DrawMainScreen();
  SetCursor(1, 1);
  program::g_start.screenTaken = true;
}

void DrawMainScreen() {
  const BoxChars c = MainBorderChars(g_settings.mainBorder);
  const AttributeWord a = g_settings.screenAttr;
  FillRun(1, 79, c[0], a);
  FillRun(1921, 1999, c[0], a);
  FillColumn(80, 1920, c[1], a);
  // Starts in the top right corner cell, so the corner characters must be written after it.
  FillColumn(79, 1999, c[1], a);
  FillRun(0, 1, c[2], a);
  FillRun(79, 80, c[3], a);
  FillRun(1920, 1921, c[4], a);
  FillRun(1999, 2000, c[5], a);
  const std::string& top = g_settings.topLineText;
  // Drawn after the frame, which the text covers; 11 characters start at column (80 - 11) / 2 =
  // 34.
  if (!top.empty()) WriteText((80 - int(top.size())) / 2, int(top.size()), top, g_settings.topLineAttr);
  const std::string& bottom = g_settings.bottomLineText;
  if (!bottom.empty())
    WriteText(1920 + (80 - int(bottom.size())) / 2, int(bottom.size()), bottom, g_settings.bottomLineAttr);
}

void RestoreDosScreen(bool clearScreen) {
  display::GiveBack(clearScreen);
  HideCursor();
  ScreenState& s = g_screen;
  if (clearScreen) {
    s.dosScreenCopy.assign(kScreenCells, display::Cell{' ', 0x07});
    s.dosCursorColumn = s.dosCursorRow = 0;
  }
  // The copy is empty when TakeScreen has not run and no clearing was asked for; the cells are
  // then left as they are.
  if (s.dosScreenCopy.size() == size_t(kScreenCells)) std::copy(s.dosScreenCopy.begin(), s.dosScreenCopy.end(), Cells());
  display::SetCursor(s.dosCursorColumn, s.dosCursorRow);
}

void RestoreBlinkingAndCursor() {
  display::SetBlinking(true);
  ShowCursor();
}

void ResetScreenState() {
  g_settings = ScreenSettings{};
  g_switches = UiSwitches{};
  g_screen = ScreenState{};
}

}  // namespace tvx::ui
