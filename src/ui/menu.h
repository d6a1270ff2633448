// The menu engine: a list of items in a pop-up window with a highlight bar,
// an optional description box under it for the highlighted item, and, for
// the script's own menus, check marks and ticks that fill a table of 256
// choice flags. GetMenuChoice, the drive menu and the system-file menu all
// run their lists through RunMenu.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/windows.h"

namespace tvx::ui {

inline constexpr int kMenuItemsMost = 255;
inline constexpr size_t kMenuDescriptionsMost = 4;
inline constexpr size_t kMenuNotesMost = 16;

// One item: its text (the first character is its selection letter), up to
// four description lines shown under the menu while it is highlighted, and
// up to sixteen note lines that are kept but never shown.
struct MenuItem {
  std::string text;
  LineList descriptions;
  LineList notes;
};
using MenuItems = std::vector<MenuItem>;

// The options of one GetMenuChoice.
struct MenuOptions {
  bool allowMultiple = false;   // the user ticks any number of items
  bool noneConfirm = true;      // with allowMultiple: choosing none must be confirmed
  bool preselectAll = false;    // with allowMultiple: every item starts ticked
};

// The script's side of a menu: the choice flags it fills (item n is flag n)
// and its options. Other callers run the engine without it.
struct MenuChoices {
  std::array<uint8_t, 256>* flags = nullptr;
  MenuOptions options;
};

// Runs the menu at a 1-based window row and column (-1: centred; a centred
// row centres the menu and its description box together) in the attribute
// of the name, with the 1-based item highlighted first, and returns the
// item chosen. HeaderText, when set, goes on the top border and is emptied.
// No items, or 256 and more: message 152 or 65 through ScriptProblem, then
// the program ends with the script's exit code. With choices, the flags are
// cleared first (all set with allowMultiple and preselectAll) and the
// single choice sets the flag of its item; choosing no item of a multiple
// choice asks messages 67 and 44 and ends the program when both are
// answered Yes.
int RunMenu(int row, int column, std::string_view attrName, const MenuItems& items, int highlight,
            MenuChoices* choices = nullptr);

// The same for a plain list of item texts.
int RunMenu(int row, int column, std::string_view attrName, const LineList& items, int highlight);

}  // namespace tvx::ui
