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
constexpr size_t kExitMessageLimit = 77;
constexpr size_t kSupportLines = 10;

// NONE, SINGLE, DOUBLE or WIDE (any case); error otherwise.
BorderStyle BorderOf(std::string_view text, int error) {
  return BorderStyle(script::OneOfWords(text, {"NONE", "SINGLE", "DOUBLE", "WIDE"}, error));
}

void SetAttr(AttributeWord& target) { target = ParseAttribute(RequiredExpanded()); }

void SetScreenAttrTo() {
  SetAttr(g_settings.screenAttr);
  ClearScreen();
}
void SetTopLineAttrTo() { SetAttr(g_settings.topLineAttr); }
void SetBottomLineAttrTo() { SetAttr(g_settings.bottomLineAttr); }
void SetAttentionAttrTo() { SetAttr(g_settings.attentionAttr); }
void SetPopupAttrTo() { SetAttr(g_settings.popupAttr); }
void SetShadowAttrTo() { SetAttr(g_settings.shadowAttr); }
void SetMonoMenuAttrTo() { SetAttr(g_settings.monoMenuAttr); }

// A hexadecimal number as the C format "%x" reads it.
void SetBackgroundCharTo() {
  const std::string text(RequiredArgument());
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  if (end == text.c_str()) ScriptErrorHere(106);
  g_settings.backgroundChar = uint8_t(value & 0xFF);
  ClearScreen();
}

void SetMainBorderTo() {
  const BorderStyle style = BorderOf(RequiredExpanded(), 109);
  const int column = CursorColumn(), row = CursorRow();
  g_settings.mainBorder = style;
  DrawMainScreen();
  SetCursor(column, row);
}

void SetPopupBorderTo() {
  const BorderStyle style = BorderOf(RequiredExpanded(), 110);
  g_settings.popupBorder = style;
  g_settings.popupBoxChars = PopupBorderChars(style, g_settings.popupBoxChars);
}

void SetShadows() { g_settings.shadows = script::OnOffWord(RequiredExpanded(), 111); }

void SetLineText(std::string& target, int tooLong) {
  const std::string text = WithoutQuotePair(RequiredExpanded());
  if (text.size() > kLineTextCharacters) ScriptErrorHere(tooLong);
  target = text;
  DrawMainScreen();
}

void SetTopLineTo() { SetLineText(g_settings.topLineText, 213); }
void SetBottomLineTo() { SetLineText(g_settings.bottomLineText, 17); }

void SetCheckMarks() { g_switches.checkMarks = script::OnOffArgument(); }
void SetAllowExit() { g_switches.allowExit = script::OnOffArgument(); }
void SetClearScreenOnExit() { program::g_start.clearScreenOnExit = script::OnOffArgument(); }

void SetExitMessageTo() {
  std::string text = RequiredExpanded();
  if (!text.empty() && text.front() == '"') {
    text.erase(0, 1);
    const size_t close = text.find('"');
    if (close != std::string::npos) text.resize(close);
  }
  if (text.size() >= kExitMessageLimit) ScriptErrorHere(53);
  program::g_start.exitMessage = text;
}

void SetCompletionStatusTo() {
  // The words in the order of their values: dontcare 0, unfinished 1, finished 2.
  script::g_run.completionStatus =
      uint8_t(script::OneOfWords(RequiredExpanded(), {"dontcare", "unfinished", "finished"}, script::kErrInvalidValue));
}

void SetReadOnlyInquiry() { g_scriptSettings.readOnlyInquiry = script::OnOffArgument(); }

void SetCreateDirectorySignal() {
  g_scriptSettings.createDirectorySignal = script::OnOffWord(RequiredExpanded());
}

// The block's lines as written, up to EndSetSupportInformation.
void SetSupportInformation() {
  std::vector<std::string> lines;
  for (const script::ScriptLine* l = script::CurrentLine->next;
       l && l->commandId != script::cmd::EndSetSupportInformation; l = l->next) {
    if (lines.size() == kSupportLines) ScriptErrorHere(212);
    lines.emplace_back(l->Text());
  }
  if (!lines.empty()) g_scriptSettings.supportInformation = std::move(lines);
  script::SkipToCloser(script::cmd::EndSetSupportInformation);
}

}  // namespace

void ResetScriptSettings() { g_scriptSettings = ScriptSettings{}; }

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
}

}  // namespace tvx::ui
