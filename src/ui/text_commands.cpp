#include "ui/text_commands.h"

#include <string>

#include "base/text_util.h"
#include "program/messages.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/run_state.h"
#include "ui/attributes.h"
#include "ui/boxes.h"
#include "ui/keyboard.h"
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

std::string CutWithDots(std::string_view text, size_t length) {
  std::string cut(text.substr(0, length));
  for (size_t i = cut.size() >= 3 ? cut.size() - 3 : 0; i < cut.size(); ++i) cut[i] = '.';
  return cut;
}

// A text that begins and ends with a double quote loses both.
std::string WithoutQuotePair(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

void DotCCommand() { TextLineCommand('C'); }
void DotLCommand() { TextLineCommand('L'); }
void DotRCommand() { TextLineCommand('R'); }
void DotTCommand() { TextLineCommand('T'); }

void ClearScreenCommand() { ClearScreen(); }

void GoToXYCommand() {
  if (!HasArgument(1)) ScriptErrorHere(116);
  const std::string text = script::ExpandText(Argument(1));
  if (!base::StartsWithNoCase(text, "@xy(")) ScriptErrorHere(116);
  const script::Position p = script::PositionArgument(text);
  if (!p.present) ScriptErrorHere(116);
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

void PopUpCommand() {
  if (!HasArgument(1)) ScriptErrorHere(177);
  const std::string text = script::ExpandText(WithoutQuotePair(Argument(1)));
  LineList lines;
  for (const std::string& piece : WrapBoxLine(text, PopupWrapWidth(), true)) lines.push_back(".c" + piece);
  const AttributeWord popup = g_settings.popupAttr;
  g_settings.popupAttr = g_settings.attentionAttr;
  MessageBox(-1, -1, "NONE", lines);
  g_settings.popupAttr = popup;
}

void TextBoxCommand() {
  script::g_run.positionWordsAllowed = true;

  LineList body;
  for (const script::ScriptLine* l = script::CurrentLine->next; l && l->commandId != script::cmd::EndTextBox;
       l = l->next) {
    if (body.size() >= kTextBoxLines) break;
    std::string line = l->HasText() ? WithoutQuotePair(script::ExpandText(l->Text())) : std::string();
    if (line.empty()) line = "  ";
    body.push_back(std::move(line));
  }

  std::string attrName = "none";
  std::string header;
  int row = -1, column = -1;
  std::string_view rest = HasArgument(1) ? Argument(1) : std::string_view();
  for (rest = base::SkipWhite(rest); !rest.empty(); rest = base::SkipWhite(rest)) {
    if (const size_t n = RecogniseAttribute(rest)) {
      attrName = std::string(rest.substr(0, n));
      rest.remove_prefix(n);
    } else if (base::StartsWithNoCase(rest, "@xy(")) {
      const script::Position p = script::PositionArgument(rest);
      column = p.column;
      row = p.row;
      rest.remove_prefix(std::min(p.length, rest.size()));
    } else if (base::StartsWithNoCase(rest, "UseHeader") && (rest.size() == 9 || base::IsWhite(rest[9]))) {
      rest = base::SkipWhite(rest.substr(9));
      if (rest.empty() || rest.front() != '"') ScriptErrorHere(220);
      const size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) ScriptErrorHere(220);
      header = std::string(rest.substr(1, std::min(close - 1, kHeaderCharacters)));
      rest.remove_prefix(close + 1);
    } else {
      rest.remove_prefix(base::FirstWord(rest).size());
    }
  }

  HideCursor();
  g_windows.headerText = header;
  g_windows.noSaveUnder = true;
  ShowLines(row, column, body, ResolveAttribute(attrName));
  if (!g_windows.headerText.empty()) DrawHeader(g_windows.headerText);
  g_windows.headerText.clear();
  g_windows.noSaveUnder = false;
  DropWindow();
  script::SkipToCloser(script::cmd::EndTextBox);
}

}  // namespace

void WriteTextLine(char kind, std::string text) {
  const bool framed = g_settings.mainBorder != kBorderNone;
  if (kind != 'T' && text.size() > (framed ? 78u : 80u)) text = CutWithDots(text, framed ? 73 : 75);
  int column = 0;
  switch (kind) {
    case 'C': column = (80 - int(text.size())) / 2; break;
    case 'L': column = framed ? 1 : 0; break;
    case 'R': column = 80 - int(text.size()) - (framed ? 1 : 0); break;
    default: column = display::CursorColumn(); break;
  }
  if (kind == 'T' && CursorColumn() + int(text.size()) > (framed ? 77 : 79)) {
    const size_t limit = framed ? 72 : 74;
    if (text.size() > limit) text = CutWithDots(text, limit);
    // Kept within the usable area of the row.
    const int room = (framed ? 79 : 80) - column;
    if (int(text.size()) > room) text = CutWithDots(text, size_t(std::max(room, 0)));
  }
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

void TextLineCommand(char kind) {
  const std::string_view text = TextLineText();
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
}

}  // namespace tvx::ui
