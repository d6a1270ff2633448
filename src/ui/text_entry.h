// Text entry: the one-line field editor every entry of the program uses,
// the box around it, and the entry of a drive letter.
//
// The field overwrites (there is no insert mode): Backspace deletes before
// the edit position, Delete at it, Left and Right move, a character 32 … 255
// is stored at the position, which then moves on unless it is the last
// cell. Enter ends the entry; its white space is normalised.
#pragma once

#include <string>
#include <string_view>

#include "ui/windows.h"

namespace tvx::ui {

inline constexpr int kFieldCharacters = 80;
inline constexpr uint8_t kPasswordChar = 0xF9;

struct TextEntryState {
  bool passwordMode = false;   // typed characters show as 0xF9; on for one dialog
};

extern TextEntryState g_textEntry;

// Edits the value in a field of `length` cells at the input-field position
// DrawWindowLine recorded, in the innermost window's attribute. With
// `upper` the value and every typed character are upper-cased.
void EditField(std::string& value, int length, bool upper);

// The lines (at most 22, wrapped as ShowLines wraps), an empty line and
// the field line, in a window at (row, column) in the attribute of the
// name; HeaderText on its top border. The cursor shows while the field is
// edited; the window is closed afterwards.
void InputBox(int row, int column, std::string_view attrName, const LineList& lines, std::string& value, int length,
              bool upper);

// A one-character field holding the current letter, upper case, asked
// again with message 13 until the letter names a drive the machine profile's
// drive table holds; HeaderText goes on the box of every try.
char DriveLetterInput(int row, int column, std::string_view attrName, const LineList& lines, char current);

// Puts the entry state back to its start values.
void ResetTextEntryState();

}  // namespace tvx::ui
