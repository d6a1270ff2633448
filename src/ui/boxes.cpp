/*
 * Shows boxes over the screen and collects the user's answer. The message and yes/no boxes cut the
 * caller's lines, join a prompt, open the window with ShowLines, read keys until one answers and
 * then close it. A header waiting in g_windows.headerText is drawn once their window is open.
 * Ctrl-X there can open the quit confirmation on top, and No returns to the box beneath.
 */
#include "ui/boxes.h"

#include <string>

#include "base/text_util.h"
#include "platform/clock.h"
#include "platform/journal.h"
#include "program/messages.h"
#include "ui/attributes.h"
#include "ui/keyboard.h"
#include "ui/ui_hooks.h"

namespace tvx::ui {

BoxState g_boxes;

void AllowNotices() { g_boxes.noticesAllowed = true; }

void ResetBoxState() { g_boxes = BoxState{}; }

namespace {

constexpr int kMsgQuitConfirm = 44;
constexpr int kMsgOneMoment = 58;
constexpr int kMsgPressAKey = 125;
constexpr int kMsgYesOrNo = 126;
constexpr int kMsgYesNoOrQuit = 198;

LineList FirstLines(const LineList& lines, size_t most) {
  return LineList(lines.begin(), lines.begin() + long(std::min(lines.size(), most)));
}

// The header of the box, when one is set; used once.
void DrawPendingHeader() {
  // Cleared after drawing, so a later box does not inherit it.
  if (g_windows.headerText.empty()) return;
  DrawHeader(g_windows.headerText);
  g_windows.headerText.clear();
}

// Waits for any key but Ctrl-X, which offers to quit while that is allowed.
void WaitForAnyKey() {
  for (;;) {
    const KeyCode key = ReadKey(false);
    // Zero is no key; the wait goes on.
    if (key == 0) continue;
    if (key == display::kKeyCtrlX) {
      if (g_switches.allowExit) QuitConfirmation();
      continue;
    }
    return;
  }
}

uint8_t YesKey() { return uint8_t(program::g_messages.yesKey); }
uint8_t NoKey() { return uint8_t(program::g_messages.noKey); }

}  // namespace

void MessageBox(int row, int column, std::string_view attrName, const LineList& lines) {
  // The limit applies to the caller's lines alone; the empty line and the prompt come on top.
  LineList shown = FirstLines(lines, 22);
  shown.emplace_back("");
  program::JoinLines(shown, program::MessageLines(kMsgPressAKey));
  ShowLines(row, column, shown, ResolveAttribute(attrName));
  DrawPendingHeader();
  WaitForAnyKey();
  CloseWindow();
}

bool YesNoBox(int row, int column, std::string_view attrName, const LineList& lines) {
  // The name changes only the prompt and the colours: Ctrl-X is still handled below while
  // allowExit is on.
  const bool attention = base::EqualsNoCase(attrName, "ATTN");
  LineList shown = FirstLines(lines, 21);
  shown.emplace_back("");
  if (g_switches.allowExit && !attention)
    program::JoinLines(shown, program::MessageLines(kMsgYesNoOrQuit, {"<Ctrl X>"}));
  else
    program::JoinLines(shown, program::MessageLines(kMsgYesOrNo));
  ShowLines(row, column, shown, ResolveAttribute(attrName));
  DrawPendingHeader();
  bool yes = false;
  for (;;) {
    const KeyCode key = ReadKey(false);
    if (key == display::kKeyCtrlX) {
      if (g_switches.allowExit) QuitConfirmation();
      continue;
    }
    const KeyCode upper = KeyUpper(key);
    // Zero is tested apart, so it does not count as an answer even if the yes key is 0.
    if (key != 0 && upper == YesKey()) {
      yes = true;
      break;
    }
    if (key != 0 && upper == NoKey()) break;
  }
  CloseWindow();
  return yes;
}

void QuitConfirmation() {
  LineList lines = program::MessageLines(kMsgQuitConfirm);
  program::JoinLines(lines, program::MessageLines(kMsgYesOrNo));
  ShowLines(-1, -1, lines, g_settings.attentionAttr);
  bool yes = false;
  // Ctrl-X has no case here, so the question cannot open itself again.
  for (;;) {
    const KeyCode key = KeyUpper(ReadKey(false));
    if (key == 0) continue;
    if (key == YesKey()) {
      yes = true;
      break;
    }
    if (key == NoKey()) break;
  }
  CloseWindow();
  if (yes) {
    journal::SetEnd(journal::EndHow::kQuit);
    EndRunNormally(false);
  }
}

void PromptBox(std::string_view text) {
  LineList lines;
  lines.push_back(".c " + std::string(text) + " ");
  program::JoinLines(lines, program::MessageLines(kMsgPressAKey));
  ShowLines(-1, -1, lines, g_settings.attentionAttr);
  WaitForAnyKey();
  CloseWindow();
}

void TimedBox(int row, int column, std::string_view attrName, const LineList& lines, uint32_t milliseconds) {
  ShowLines(row, column, FirstLines(lines, 24), ResolveAttribute(attrName));
  DrawPendingHeader();
  clock::DelayMilliseconds(milliseconds);
  CloseWindow();
}

void NoticeBox(bool on) {
  // Tested for off too: with no notice opened, CloseWindow would take away another window.
  if (!g_boxes.noticesAllowed) return;
  if (!on) {
    CloseWindow();
    return;
  }
  ShowLines(-1, -1, {program::FormatMessage(kMsgOneMoment)}, g_settings.popupAttr);
  clock::DelayMilliseconds(750);
}

void ErrorLinesBox(const LineList& lines) {
  ShowLines(-1, -1, lines, g_settings.attentionAttr);
  ReadKeyCode();
}

// YesNoBox gets NONE, not attn: the swapped popupAttr supplies the attention colour, and the
// prompt can still name Ctrl-X. Without a colour display ResolveAttribute returns monoMenuAttr, so
// the swap does not show. The old value is put back once the question returns.
bool AttentionYesNoBox(const LineList& lines) {
  const AttributeWord popup = g_settings.popupAttr;
  g_settings.popupAttr = g_settings.attentionAttr;
  const bool yes = YesNoBox(-1, -1, "NONE", lines);
  g_settings.popupAttr = popup;
  return yes;
}

}  // namespace tvx::ui
