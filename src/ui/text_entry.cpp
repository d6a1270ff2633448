/*
 * Edits one line of text in place and puts a box with a message around it. InputBox wraps the
 * lines, adds an empty line and a field line and opens the window. Drawing the field line leaves
 * the field's screen position in g_windows, where EditField picks it up, so the window has to be
 * open before editing starts. DriveLetterInput repeats InputBox with a one-cell field until the
 * letter is a known drive.
 */
#include "ui/text_entry.h"

#include <algorithm>

#include "base/text_util.h"
#include "program/machine_profile.h"
#include "program/messages.h"
#include "program/national.h"
#include "ui/attributes.h"
#include "ui/boxes.h"
#include "ui/keyboard.h"

namespace tvx::ui {

TextEntryState g_textEntry;

namespace {

constexpr int kMsgDriveNotPresent = 13;
constexpr size_t kInputBoxLines = 22;

// A drive the machine profile's drive table holds.
bool DriveInTable(char letter) {
  const program::DriveEntry* e = program::g_machine.drives.Of(letter);
  return e && e->kind != program::kAbsent;
}

// Deletes the character at p, the rest moving left and a blank filling the end.
void DeleteAt(std::string& buffer, int p) {
  buffer.erase(size_t(p), 1);
  buffer.push_back(' ');
}

}  // namespace

// Two strings of exactly l characters run in step: entry holds what was typed and becomes the
// value, shown is what the screen gets. Each edit must change both at the same p.
void EditField(std::string& value, int length, bool upper) {
  const int l = std::clamp(length, 1, kFieldCharacters);
  if (upper) program::NationalUpperCase(value);
  std::string entry = value.substr(0, size_t(l));
  entry.resize(size_t(l), ' ');
  std::string shown = entry;

  const WindowRecord* w = InnermostWindow();
  const AttributeWord attr = w ? w->attr : g_settings.popupAttr;
  // Copied before the loop, because a window with its own field, drawn by a procedure that ReadKey
  // runs, would overwrite the recorded position.
  const int column = g_windows.inputFieldColumn, row = g_windows.inputFieldRow;
  const CellIndex field = row * kScreenColumns + column;
  // Starts behind the value but never outside the field: with l = 8, "ABC" gives p = 3 and a value
  // of 8 or more characters gives 7.
  int p = std::min(int(value.size()), l - 1);
  auto redraw = [&] {
    WriteText(field, l, shown, attr);
    display::SetCursor(column + p, row);
  };
  redraw();

  for (;;) {
    const KeyCode key = ReadKey(false);
    if (key == 0) {
      // A button procedure ran; its end hid the cursor.
      ShowCursor();
      redraw();
      continue;
    }
    if (key == display::kKeyEnter) break;
    switch (key) {
      case display::kKeyBackspace:
        if (p > 0) {
          --p;
          DeleteAt(entry, p);
          DeleteAt(shown, p);
        }
        break;
      case display::kKeyDelete:
        DeleteAt(entry, p);
        DeleteAt(shown, p);
        break;
      case display::kKeyLeft:
        if (p > 0) --p;
        break;
      case display::kKeyRight:
        if (p < l - 1) ++p;
        break;
      case display::kKeyCtrlX:
        HideCursor();
        if (g_switches.allowExit) QuitConfirmation();
        ShowCursor();
        break;
      default:
        if (key < 32 || key > 255) break;
        {
          uint8_t c = uint8_t(key);
          if (upper) c = program::NationalUpperCase(c);
          entry[size_t(p)] = char(c);
          shown[size_t(p)] = g_textEntry.passwordMode ? char(kPasswordChar) : char(c);
          // With l = 1 the position stays 0, so each typed character replaces the one before.
          if (p < l - 1) ++p;
        }
        break;
    }
    redraw();
  }
  value = base::FoldWhite(entry);
}

void InputBox(int row, int column, std::string_view attrName, const LineList& lines, std::string& value, int length,
              bool upper) {
  const int l = std::clamp(length, 1, kFieldCharacters);
  // The text lines wrapped as a box wraps them, leaving room for the
  // empty line and the field line, which is never wrapped.
  const bool bordered = g_settings.popupBorder != kBorderNone;
  // OpenWindow draws at most 23 or 25 rows. Two are kept back here, since a field line beyond them
  // would not be drawn and its position not recorded.
  const size_t room = size_t((bordered ? 23 : 25) - 2);
  LineList shown;
  for (size_t i = 0; i < lines.size() && i < kInputBoxLines; ++i) {
    const std::string_view line = lines[i].empty() ? std::string_view(" ") : std::string_view(lines[i]);
    for (std::string& piece : WrapBoxLine(line, PopupWrapWidth(), false))
      if (shown.size() < room) shown.push_back(std::move(piece));
  }
  shown.emplace_back("");
  // The '[' at index 2 is what makes DrawWindowLine record the field position.
  shown.push_back(".c[" + std::string(size_t(l), ' ') + "]");
  OpenWindow(row, column, shown, ResolveAttribute(attrName));
  if (!g_windows.headerText.empty()) DrawHeader(g_windows.headerText);
  display::SetCursor(g_windows.inputFieldColumn, g_windows.inputFieldRow);
  ShowCursor();
  EditField(value, l, upper);
  HideCursor();
  CloseWindow();
}

char DriveLetterInput(int row, int column, std::string_view attrName, const LineList& lines, char current) {
  std::string value = current ? std::string(1, current) : std::string();
  // The header goes on the box of every try.
  const std::string header = g_windows.headerText;
  for (;;) {
    // DrawHeader empties headerText once it has drawn it, so the copy goes back before OpenWindow
    // measures the next box.
    g_windows.headerText = header;
    InputBox(row, column, attrName, lines, value, 1, true);
    const char letter = value.empty() ? ' ' : value[0];
    if (letter >= 'A' && letter <= 'Z' && DriveInTable(letter)) return letter;
    PromptBox(program::FormatMessage(kMsgDriveNotPresent, {std::string(1, letter)}));
  }
}

void ResetTextEntryState() { g_textEntry = TextEntryState{}; }

}  // namespace tvx::ui
