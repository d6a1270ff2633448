#include "ui/text_commands.h"

#include <string>

#include "base/text_util.h"
#include "program/messages.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/run_state.h"
#include "script/static_check.h"
#include "ui/attributes.h"
#include "ui/boxes.h"
#include "ui/keyboard.h"
#include "ui/option_words.h"
#include "ui/screen.h"
#include "ui/windows.h"

namespace tvx::ui {

namespace {

using script::Argument;
using script::HasArgument;
using script::ScriptErrorHere;

constexpr int kMsgPressAKey = 125;
constexpr size_t kTextBoxLines = 21;
constexpr size_t kHeaderCharacters = 80;

void DotCCommand() { TextLineCommand('C'); }
void DotLCommand() { TextLineCommand('L'); }
void DotRCommand() { TextLineCommand('R'); }
void DotTCommand() { TextLineCommand('T'); }

void ClearScreenCommand() { ClearScreen(); }

// The position of a GoToXY line: "@xy(" column "," row ")", expanded
// (script error 116 without one, 13 when malformed).
script::Position GoToXYArgument() {
  const std::string text = script::RequiredExpanded(1, script::kErrInvalidValue);
  const script::Position p = script::PositionArgument(text);
  if (!p.present) ScriptErrorHere(script::kErrInvalidValue);
  return p;
}

void GoToXYCommand() {
  const script::Position p = GoToXYArgument();
  // CENTER puts the cursor in the middle of the usable screen in that
  // direction, WHERENOW keeps the row it is on.
  const bool framed = g_settings.mainBorder != kBorderNone;
  int column = p.column, row = p.row;
  if (column < 0) column = framed ? 39 : 40;
  if (row == -1) row = framed ? 12 : 13;
  if (row == -2) row = CursorRow();
  SetCursor(column, row);
}

void PressAnyKeyCommand() {
  TeletypeWrite(program::FormatMessage(kMsgPressAKey));
  if (ReadKeyCode() == display::kKeyCtrlX) QuitConfirmation();
}

// The text of a PopUp line: a pair of quotes taken off, then expanded
// (script error 177 without one).
std::string PopUpText() { return script::ExpandText(WithoutQuotePair(script::RequiredArgument(1, 177))); }

void PopUpCommand() {
  const std::string text = PopUpText();
  LineList lines;
  for (const std::string& piece : WrapBoxLine(text, PopupWrapWidth(), true)) lines.push_back(".c" + piece);
  const AttributeWord popup = g_settings.popupAttr;
  g_settings.popupAttr = g_settings.attentionAttr;
  MessageBox(-1, -1, "NONE", lines);
  g_settings.popupAttr = popup;
}

// What a TextBox line shows: its body lines, expanded, and its options
// (script errors 220 and 13 from the option words).
struct TextBoxRequest {
  LineList body;
  std::string attrName = "none";
  std::string header;
  int row = -1, column = -1;
};

TextBoxRequest TextBoxArguments() {
  TextBoxRequest r;
  for (const script::ScriptLine* l = script::CurrentLine->next; l && l->commandId != script::cmd::EndTextBox;
       l = l->next) {
    if (r.body.size() >= kTextBoxLines) break;
    std::string line = l->HasText() ? WithoutQuotePair(script::ExpandText(l->Text())) : std::string();
    if (line.empty()) line = "  ";
    r.body.push_back(std::move(line));
  }
  script::OptionScanner options(HasArgument(1) ? Argument(1) : std::string_view());
  while (options.Next()) {
    if (options.TakeWindowPlace(r.attrName, r.column, r.row)) continue;
    if (options.TakeWord("UseHeader")) r.header = options.TakeQuotedText().substr(0, kHeaderCharacters);
    else options.TakeAnyWord();
  }
  return r;
}

void TextBoxCommand() {
  script::g_run.positionWordsAllowed = true;
  const TextBoxRequest r = TextBoxArguments();
  HideCursor();
  g_windows.headerText = r.header;
  g_windows.noSaveUnder = true;
  ShowLines(r.row, r.column, r.body, ResolveAttribute(r.attrName));
  if (!g_windows.headerText.empty()) DrawHeader(g_windows.headerText);
  g_windows.headerText.clear();
  g_windows.noSaveUnder = false;
  DropWindow();
  script::SkipToCloser(script::cmd::EndTextBox);
}

}  // namespace

void WriteTextLine(char kind, std::string text) {
  const bool framed = g_settings.mainBorder != kBorderNone;
  // Texts that just fit, 78 characters inside a frame or 80 without one, stay whole; longer ones
  // are cut to 73 or 75, dots included. Kind T is left to the test below, because its room depends
  // on the cursor.
  if (kind != 'T' && text.size() > (framed ? 78u : 80u)) text = CutWithDots(text, framed ? 73 : 75);
  int column = 0;
  switch (kind) {
    case 'C': column = (80 - int(text.size())) / 2; break;
    case 'L': column = framed ? 1 : 0; break;
    // Inside a frame a text of 78 characters starts at 80 - 78 - 1 = 1, so it fills the row up to
    // the frame without touching it.
    case 'R': column = 80 - int(text.size()) - (framed ? 1 : 0); break;
    default: column = display::CursorColumn(); break;
  }
  // Compares in script columns, while `column` is a screen column. Without a frame, 30 characters
  // at script column 60 give 90 > 79; the 74 limit does not cut them, but the room of 80 - 59 = 21
  // does.
  if (kind == 'T' && CursorColumn() + int(text.size()) > (framed ? 77 : 79)) {
    const size_t limit = framed ? 72 : 74;
    if (text.size() > limit) text = CutWithDots(text, limit);
    // Kept within the usable area of the row.
    const int room = (framed ? 79 : 80) - column;
    if (int(text.size()) > room) text = CutWithDots(text, size_t(std::max(room, 0)));
  }
  // Only the cells are written and the cursor stays where it is, so a second text line goes to the
  // same row unless the script moves the cursor first.
  WriteText(display::CursorRow() * kScreenColumns + column, int(text.size()), text, g_settings.screenAttr);
}

// The text of a text line: the arguments, or, when the text is written
// directly after the two-character command word (".cHello"), everything
// from the character after the prefix on.
std::string_view TextLineText() {
  const std::string_view line = script::CurrentLine->Text();
  const size_t dot = line.find('.');
  if (dot != std::string_view::npos && dot + 2 < line.size() && !base::IsWhite(line[dot + 2]))
    return line.substr(dot + 2);
  return Argument(1);
}

namespace {

// A text line's text is expanded: its faults of expansion show before the run.
void CheckTextLine() {
  const std::string_view text = TextLineText();
  if (!text.empty()) script::ExpandText(text);
}

}  // namespace

void TextLineCommand(char kind) {
  const std::string_view text = TextLineText();
  // A command without text leaves the row as it is.
  if (text.empty()) return;
  WriteTextLine(kind, script::ExpandText(text));
}

void RegisterTextCommands() {
  namespace cmd = script::cmd;
  script::SetHandler(cmd::DotC, DotCCommand);
  script::SetHandler(cmd::DotL, DotLCommand);
  script::SetHandler(cmd::DotR, DotRCommand);
  script::SetHandler(cmd::DotT, DotTCommand);
  script::SetHandler(cmd::ClearScreen, ClearScreenCommand);
  script::SetHandler(cmd::GoToXY, GoToXYCommand);
  script::SetHandler(cmd::PressAnyKey, PressAnyKeyCommand);
  script::SetHandler(cmd::PopUp, PopUpCommand);
  script::SetHandler(cmd::TextBox, TextBoxCommand);
  for (const script::CommandId id : {cmd::DotC, cmd::DotL, cmd::DotR, cmd::DotT}) script::SetArgumentCheck(id, CheckTextLine);
  script::SetArgumentCheck(cmd::GoToXY, script::Checked<GoToXYArgument>);
  script::SetArgumentCheck(cmd::PopUp, script::Checked<PopUpText>);
  script::SetArgumentCheck(cmd::TextBox, script::Checked<TextBoxArguments>);
}

}  // namespace tvx::ui
