/*
 * Opens a window of one page of blank lines, then draws the visible lines over it. The first
 * visible line `t`, counted from 1, is the only thing the keys change, and draw() repaints the
 * page from it. An empty list gives a page of 0 lines and nothing to scroll.
 */
#include "ui/scroll_view.h"

#include <algorithm>

#include "ui/attributes.h"
#include "ui/boxes.h"
#include "ui/keyboard.h"

namespace tvx::ui {

void ScrollView(int row, int column, std::string_view attrName, const LineList& lines, int width) {
  const AttributeWord attr = ResolveAttribute(attrName);
  const bool bordered = g_settings.popupBorder != kBorderNone;
  const int n = int(lines.size());
  // With no main border and a framed pop-up the page is 21 + 2 = 23 lines, before MaxVisibleLines
  // and the number of lines reduce it.
  int page = 21 + (g_settings.mainBorder == kBorderNone ? 2 : 0) + (bordered ? 0 : 2);
  if (g_windows.maxVisibleLines != 0) page = std::min(page, int(g_windows.maxVisibleLines));
  page = std::min(page, n);
  // Width 0: the longest line as it is written, an alignment prefix included.
  if (width <= 0) {
    width = 0;
    for (const std::string& line : lines) width = std::max(width, int(line.size()));
  }

  OpenWindow(row, column, LineList(size_t(page), std::string(size_t(width), ' ')), attr);
  const WindowRecord& w = *InnermostWindow();
  const int top = w.top, left = w.left, windowWidth = w.width;
  if (!g_windows.headerText.empty()) DrawHeader(g_windows.headerText);

  const int last = std::max(n - page + 1, 1);
  int t = 1;
  auto draw = [&] {
    const uint8_t frame = g_settings.popupBoxChars[1];
    for (int i = 0; i < page; ++i) {
      const CellIndex cell = (top + (bordered ? 1 : 0) + i) * kScreenColumns + left;
      DrawWindowLine(cell, windowWidth, lines[size_t(t - 1 + i)], attr);
      // A line wider than the window stops at its frame.
      if (bordered) {
        WriteText(cell, 1, std::string(1, char(frame)), attr);
        WriteText(cell + windowWidth - 1, 1, std::string(1, char(frame)), attr);
      }
    }
    if (n > page) {
      if (t == 1) DrawScrollMark(ScrollMark::kMoreBelow);
      else if (t == last) DrawScrollMark(ScrollMark::kMoreAbove);
      else DrawScrollMark(ScrollMark::kBoth);
    }
  };
  draw();

  for (;;) {
    const KeyCode key = ReadKey(false);
    if (key == display::kKeyEscape) break;
    const int before = t;
    switch (key) {
      case display::kKeyUp:
      case display::kKeyLeft:
        if (t > 1) --t;
        break;
      case display::kKeyDown:
      case display::kKeyRight:
        if (t < last) ++t;
        break;
      case display::kKeyPgUp:
        if (t != 1) t = std::max(1, t - page);
        break;
      case display::kKeyPgDn:
        if (t != last) t = std::min(t + page, last);
        break;
      case display::kKeyHome: t = 1; break;
      case display::kKeyEnd: t = last; break;
      case display::kKeyCtrlX:
        if (g_switches.allowExit) QuitConfirmation();
        break;
      default: break;
    }
    // Keys that leave the position as it was, such as Up on the first line, cause no repaint.
    if (t != before) draw();
  }
  CloseWindow();
}

}  // namespace tvx::ui
