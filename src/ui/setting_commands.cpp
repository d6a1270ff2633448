/*
 * Carries out the Set… commands of a script: a handler reads its argument through a reading
 * function and stores the value in the screen settings, the switches, the script settings or the
 * state of the run. RegisterSettingCommands installs the same reading functions, which store
 * nothing themselves, as argument checks. A new screen attribute, background character, main
 * border or line text is drawn at once; other values are only stored. The readers work on the
 * script's current line, which has to be the command's own.
 */
#include "ui/setting_commands.h"

#include <cstdlib>
#include <string>

#include "base/text_util.h"
#include "program/start_state.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/run_state.h"
#include "script/static_check.h"
#include "ui/attributes.h"
#include "ui/option_words.h"
#include "ui/screen.h"

namespace tvx::ui {

ScriptSettings g_scriptSettings;

namespace {

using script::RequiredArgument;
using script::RequiredExpanded;
using script::ScriptErrorHere;

constexpr size_t kLineTextCharacters = 80;
// Compared with >=, unlike the 80 of the line texts, so the longest exit message has 76
// characters.
constexpr size_t kExitMessageLimit = 77;
constexpr size_t kSupportLines = 10;

// NONE, SINGLE, DOUBLE or WIDE (any case); error otherwise.
BorderStyle BorderOf(std::string_view text, int error) {
  // The result is cast straight to BorderStyle, so the word list must stay in the order of the
  // enum's values, NONE 0 to WIDE 3.
  return BorderStyle(script::OneOfWords(text, {"NONE", "SINGLE", "DOUBLE", "WIDE"}, error));
}

// Each command's reading of its argument, which its handler stores and its
// argument check runs alone.
AttributeWord AttributeArgument() { return ParseAttribute(RequiredExpanded()); }

// A hexadecimal number as the C format "%x" reads it.
uint8_t BackgroundCharArgument() {
  const std::string text(RequiredArgument());
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  // When `end` has not moved, no digit was read; this tells a bad argument from a plain 0, as
  // strtoul returns 0 for both.
  if (end == text.c_str()) ScriptErrorHere(106);
  // Only the low byte counts: 1B0 gives 0xB0.
  return uint8_t(value & 0xFF);
}

BorderStyle MainBorderArgument() { return BorderOf(RequiredExpanded(), 109); }
BorderStyle PopupBorderArgument() { return BorderOf(RequiredExpanded(), 110); }
bool ShadowsArgument() { return script::OnOffWord(RequiredExpanded(), 111); }

// A text for the top or bottom line: a pair of quotes taken off, at most
// 80 characters.
std::string LineText(int tooLong) {
  // Expansion comes first, so the limit applies to the expanded text without its quotes: 82
  // characters including the pair still fit.
  std::string text = WithoutQuotePair(RequiredExpanded());
  if (text.size() > kLineTextCharacters) ScriptErrorHere(tooLong);
  return text;
}
std::string TopLineArgument() { return LineText(213); }
std::string BottomLineArgument() { return LineText(17); }

// "on" or "off", not expanded.
bool SwitchArgument() { return script::OnOffArgument(); }

std::string ExitMessageArgument() {
  std::string text = RequiredExpanded();
  // An opening quote alone is enough here: the text then ends before the next quote, so "Bye" now
  // becomes Bye. Without a second quote the whole rest stays.
  if (!text.empty() && text.front() == '"') {
    text.erase(0, 1);
    const size_t close = text.find('"');
    if (close != std::string::npos) text.resize(close);
  }
  if (text.size() >= kExitMessageLimit) ScriptErrorHere(53);
  return text;
}

// The words in the order of their values: dontcare 0, unfinished 1, finished 2.
uint8_t CompletionStatusArgument() {
  return uint8_t(script::OneOfWords(RequiredExpanded(), {"dontcare", "unfinished", "finished"}, script::kErrInvalidValue));
}

// Unlike SwitchArgument this expands the argument before testing the word, so the command needs a
// check of its own.
bool CreateDirectorySignalArgument() { return script::OnOffWord(RequiredExpanded()); }

// The block's lines as written, up to EndSetSupportInformation; an 11th is
// script error 212.
std::vector<std::string> SupportLines() {
  std::vector<std::string> lines;
  // Reads ahead from the line behind the command without moving the current line; the loop also
  // ends where the lines end, should no closer come.
  for (const script::ScriptLine* l = script::CurrentLine->next;
       l && l->commandId != script::cmd::EndSetSupportInformation; l = l->next) {
    if (lines.size() == kSupportLines) ScriptErrorHere(212);
    lines.emplace_back(l->Text());
  }
  return lines;
}

void SetScreenAttrTo() {
  g_settings.screenAttr = AttributeArgument();
  // Refills the screen in the new attribute, which also erases the text on it and puts the cursor
  // back to (1, 1).
  ClearScreen();
}
// The top line keeps its old colours until DrawMainScreen runs again.
void SetTopLineAttrTo() { g_settings.topLineAttr = AttributeArgument(); }
void SetBottomLineAttrTo() { g_settings.bottomLineAttr = AttributeArgument(); }
void SetAttentionAttrTo() { g_settings.attentionAttr = AttributeArgument(); }
void SetPopupAttrTo() { g_settings.popupAttr = AttributeArgument(); }
void SetShadowAttrTo() { g_settings.shadowAttr = AttributeArgument(); }
void SetMonoMenuAttrTo() { g_settings.monoMenuAttr = AttributeArgument(); }

void SetBackgroundCharTo() {
  g_settings.backgroundChar = BackgroundCharArgument();
  ClearScreen();
}

void SetMainBorderTo() {
  const BorderStyle style = MainBorderArgument();
  // Read under the old border and set again under the new one, so the script position stays the
  // same: from NONE to SINGLE, screen column 4 is script column 5 and becomes screen column 5.
  const int column = CursorColumn(), row = CursorRow();
  g_settings.mainBorder = style;
  // Writes only the edge cells and line texts, so text inside stays; for NONE the background
  // character wipes the old frame.
  DrawMainScreen();
  SetCursor(column, row);
}

void SetPopupBorderTo() {
  const BorderStyle style = PopupBorderArgument();
  g_settings.popupBorder = style;
  // NONE changes the style but not the characters: after DOUBLE, it leaves the double-line set in
  // popupBoxChars.
  g_settings.popupBoxChars = PopupBorderChars(style, g_settings.popupBoxChars);
}

void SetShadows() { g_settings.shadows = ShadowsArgument(); }

void SetTopLineTo() {
  g_settings.topLineText = TopLineArgument();
  // The edge is redrawn before the text, so a shorter or empty text leaves nothing of the former
  // one behind.
  DrawMainScreen();
}
void SetBottomLineTo() {
  g_settings.bottomLineText = BottomLineArgument();
  DrawMainScreen();
}

void SetCheckMarks() { g_switches.checkMarks = SwitchArgument(); }
void SetAllowExit() { g_switches.allowExit = SwitchArgument(); }
void SetClearScreenOnExit() { program::g_start.clearScreenOnExit = SwitchArgument(); }
void SetExitMessageTo() { program::g_start.exitMessage = ExitMessageArgument(); }
void SetCompletionStatusTo() { script::g_run.completionStatus = CompletionStatusArgument(); }
void SetReadOnlyInquiry() { g_scriptSettings.readOnlyInquiry = SwitchArgument(); }
void SetCreateDirectorySignal() { g_scriptSettings.createDirectorySignal = CreateDirectorySignalArgument(); }

// An empty block leaves the support information as it was.
void SetSupportInformation() {
  std::vector<std::string> lines = SupportLines();
  if (!lines.empty()) g_scriptSettings.supportInformation = std::move(lines);
  script::SkipToCloser(script::cmd::EndSetSupportInformation);
}

}  // namespace

void ResetScriptSettings() { g_scriptSettings = ScriptSettings{}; }

// A new command needs its handler here and, further down, a check built on the same reading
// function, or a faulty argument would show only when the line runs.
void RegisterSettingCommands() {
  namespace cmd = script::cmd;
  script::SetHandler(cmd::SetScreenAttrTo, SetScreenAttrTo);
  script::SetHandler(cmd::SetTopLineAttrTo, SetTopLineAttrTo);
  script::SetHandler(cmd::SetBottomLineAttrTo, SetBottomLineAttrTo);
  script::SetHandler(cmd::SetAttentionAttrTo, SetAttentionAttrTo);
  script::SetHandler(cmd::SetPopupAttrTo, SetPopupAttrTo);
  script::SetHandler(cmd::SetShadowAttrTo, SetShadowAttrTo);
  script::SetHandler(cmd::SetMonoMenuAttrTo, SetMonoMenuAttrTo);
  script::SetHandler(cmd::SetBackgroundCharTo, SetBackgroundCharTo);
  script::SetHandler(cmd::SetMainBorderTo, SetMainBorderTo);
  script::SetHandler(cmd::SetPopupBorderTo, SetPopupBorderTo);
  script::SetHandler(cmd::SetShadows, SetShadows);
  script::SetHandler(cmd::SetTopLineTo, SetTopLineTo);
  script::SetHandler(cmd::SetBottomLineTo, SetBottomLineTo);
  script::SetHandler(cmd::SetCheckMarks, SetCheckMarks);
  script::SetHandler(cmd::SetAllowExit, SetAllowExit);
  script::SetHandler(cmd::SetClearScreenOnExit, SetClearScreenOnExit);
  script::SetHandler(cmd::SetExitMessageTo, SetExitMessageTo);
  script::SetHandler(cmd::SetCompletionStatusTo, SetCompletionStatusTo);
  script::SetHandler(cmd::SetReadOnlyInquiry, SetReadOnlyInquiry);
  script::SetHandler(cmd::SetCreateDirectorySignal, SetCreateDirectorySignal);
  script::SetHandler(cmd::SetSupportInformation, SetSupportInformation);

  using script::Checked;
  for (const script::CommandId id : {cmd::SetScreenAttrTo, cmd::SetTopLineAttrTo, cmd::SetBottomLineAttrTo,
                                     cmd::SetAttentionAttrTo, cmd::SetPopupAttrTo, cmd::SetShadowAttrTo,
                                     cmd::SetMonoMenuAttrTo})
    script::SetArgumentCheck(id, Checked<AttributeArgument>);
  script::SetArgumentCheck(cmd::SetBackgroundCharTo, Checked<BackgroundCharArgument>);
  script::SetArgumentCheck(cmd::SetMainBorderTo, Checked<MainBorderArgument>);
  script::SetArgumentCheck(cmd::SetPopupBorderTo, Checked<PopupBorderArgument>);
  script::SetArgumentCheck(cmd::SetShadows, Checked<ShadowsArgument>);
  script::SetArgumentCheck(cmd::SetTopLineTo, Checked<TopLineArgument>);
  script::SetArgumentCheck(cmd::SetBottomLineTo, Checked<BottomLineArgument>);
  for (const script::CommandId id : {cmd::SetCheckMarks, cmd::SetAllowExit, cmd::SetClearScreenOnExit,
                                     cmd::SetReadOnlyInquiry})
    script::SetArgumentCheck(id, Checked<SwitchArgument>);
  script::SetArgumentCheck(cmd::SetExitMessageTo, Checked<ExitMessageArgument>);
  script::SetArgumentCheck(cmd::SetCompletionStatusTo, Checked<CompletionStatusArgument>);
  script::SetArgumentCheck(cmd::SetCreateDirectorySignal, Checked<CreateDirectorySignalArgument>);
  // This check walks the whole block, so it finds an 11th line without running the command.
  script::SetArgumentCheck(cmd::SetSupportInformation, Checked<SupportLines>);
}

}  // namespace tvx::ui
