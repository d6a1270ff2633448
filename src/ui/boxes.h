// The standard boxes the whole program tells and asks the user with: the
// message box, the yes/no box, the quit confirmation behind Ctrl-X, the
// one-line prompt box, the timed box and the one-moment notice; and the
// boxes of a script error and a script problem.
//
// Row and column are window positions for OpenWindow (-1: centred); the
// attribute is a name for ResolveAttribute ("NONE", "attn", a colour word).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/windows.h"

namespace tvx::ui {

struct BoxState {
  bool noticesAllowed = false;   // the interpreter sets it when the run starts
};

extern BoxState g_boxes;

// Lets the one-moment notice show from now on (the start of the run).
void AllowNotices();
// The boxes as at start: notices not allowed yet.
void ResetBoxState();

// At most 22 of the lines, an empty line and message 125; waits for a key.
void MessageBox(int row, int column, std::string_view attrName, const LineList& lines);

// At most 21 of the lines, an empty line and the yes/no prompt (message
// 198 naming <Ctrl X> while AllowExit is on and the name is not "ATTN",
// else message 126); true for the yes key, in either case.
bool YesNoBox(int row, int column, std::string_view attrName, const LineList& lines);

// Messages 44 and 126 in AttentionAttr: Yes ends the run (NormalEnd not
// quiet), No returns.
void QuitConfirmation();

// ".c " + text + " " and message 125, centred in AttentionAttr; waits for a
// key.
void PromptBox(std::string_view text);

// At most 24 of the lines, shown for the given time.
void TimedBox(int row, int column, std::string_view attrName, const LineList& lines, uint32_t milliseconds);

// On: message 58 centred in PopupAttr and a pause of 750 ms, the box staying
// open. Off: closes the innermost window. Nothing while notices are not
// allowed.
void NoticeBox(bool on);

// The box of a script error: the lines centred in AttentionAttr; waits for
// a key and leaves the box on the screen (the program ends behind it).
void ErrorLinesBox(const LineList& lines);

// The question of a script problem: a yes/no box with the pop-up attribute
// replaced by the attention attribute for the time of the question. True
// for Yes.
bool AttentionYesNoBox(const LineList& lines);

}  // namespace tvx::ui
