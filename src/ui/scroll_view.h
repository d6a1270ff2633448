// The read-only scrolling window: a list of lines in a pop-up that the
// user pages through with the cursor keys and closes with Escape. It shows
// BrowseFile's text files, the "Scrolling" dialogs and the trace view.
#pragma once

#include <string_view>

#include "ui/windows.h"

namespace tvx::ui {

// Shows the lines in a window at (row, column) (-1: centred) in the
// attribute of the name, `width` cells of text wide (0: the longest line),
// with HeaderText on its top border (then emptied). The page holds 21
// lines, 2 more for each border that is NONE, at most MaxVisibleLines when
// that is set. Returns when Escape is pressed.
void ScrollView(int row, int column, std::string_view attrName, const LineList& lines, int width);

}  // namespace tvx::ui
