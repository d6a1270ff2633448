#include "ui/dialog_commands.h"

#include <optional>
#include <string>

#include "base/text_util.h"
#include "program/messages.h"
#include "program/national.h"
#include "program/start_state.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/run_state.h"
#include "script/static_check.h"
#include "script/variable_access.h"
#include "ui/attributes.h"
#include "ui/boxes.h"
#include "ui/option_words.h"
#include "ui/scroll_view.h"
#include "ui/text_entry.h"
#include "ui/windows.h"

namespace tvx::ui {

namespace {

using script::ScriptErrorHere;

constexpr int kMsgNotFullPath = 196;
constexpr int kMsgInvalidNumber = 88;
constexpr size_t kMostLines = 2000;
constexpr size_t kHeaderCharacters = 80;
constexpr int kLongestField = 76;
// These three are default field lengths for a DialogCommand::length of 0, except that a number is
// asked with kNumberField whatever length the script gives.
constexpr int kDirectoryField = 63;
constexpr int kTextField = 25;
constexpr int kNumberField = 9;
constexpr const char* kScrollingHeader = "\x18 \x19 PgUp PgDn Home End Esc";

// Selects the box and the place of its answer: the first three kinds store nothing, the next three
// write built-in settings, and Variable writes a script variable.
enum class Kind { Timed, PressAKey, Scrolling, InstallationDirectory, BootDrive, InstallFromDrive, Variable };

// The initial values are what holds when the script leaves an option out: a centred press-a-key
// box in the "none" attribute.
struct DialogCommand {
  Kind kind = Kind::PressAKey;
  uint32_t milliseconds = 0;
  script::VariableRef variable;
  std::string attrName = "none";
  int row = -1, column = -1;
  int length = 0;
  bool upper = false;
  int wrap = 0;
  // Tells a header deliberately left blank from one not given; only the latter gets the default
  // line in a scrolling dialog.
  bool headerGiven = false;
  std::string header;   // empty after "BlankString"
  LineList lines;
};

// The kind named by the first word; false when the word is no kind (it is
// then the first option).
bool ReadKind(std::string_view word, DialogCommand& d) {
  if (base::AllDigits(word)) {
    d.kind = Kind::Timed;
    d.milliseconds = base::DecimalValue(word);
  } else if (base::EqualsNoCase(word, "PressAKey")) {
    d.kind = Kind::PressAKey;
  } else if (base::EqualsNoCase(word, "Scrolling")) {
    d.kind = Kind::Scrolling;
  } else if (base::EqualsNoCase(word, "[InstallationDirectory]")) {
    d.kind = Kind::InstallationDirectory;
  } else if (base::EqualsNoCase(word, "[BootDrive]")) {
    d.kind = Kind::BootDrive;
  } else if (base::EqualsNoCase(word, "[InstallFromDrive]")) {
    d.kind = Kind::InstallFromDrive;
  } else if (const script::VariableRef v = script::FindVariable(word)) {
    d.kind = Kind::Variable;
    d.variable = v;
  } else {
    return false;
  }
  return true;
}

void ScanOptions(std::string_view text, DialogCommand& d) {
  script::OptionScanner options(text);
  while (options.Next()) {
    if (options.TakeWindowPlace(d.attrName, d.column, d.row)) continue;
    if (const std::optional<MaxXY> m = options.TakeMaxXY()) {
      d.wrap = ApplyMaxXY(*m);
      continue;
    }
    if (options.TakeWord("UseHeader")) {
      const std::string header = options.TakeQuotedText();
      d.headerGiven = true;
      d.header = base::StartsWithNoCase(header, "BlankString") ? std::string() : header.substr(0, kHeaderCharacters);
      continue;
    }
    const std::string_view word = options.TakeAnyWord();
    if (base::EqualsNoCase(word, "UpperCase")) {
      d.upper = true;
    } else if (base::EqualsNoCase(word, "PasswordMode")) {
      g_textEntry.passwordMode = true;
    } else if (base::AllDigits(word)) {
      const uint32_t length = base::DecimalValue(word);
      if (length > uint32_t(kLongestField)) ScriptErrorHere(9);
      d.length = int(length);
    }
  }
}

// The body up to EndDialog: each line without its pair of quotes, expanded
// and cut to the wrap width; at most 2000 lines.
LineList ReadText(int wrap) {
  LineList lines;
  // The walk uses its own pointer and leaves CurrentLine alone; it also stops at the end of the
  // script if no closer follows.
  for (const script::ScriptLine* l = script::CurrentLine->next; l && l->commandId != script::cmd::EndDialog;
       l = l->next) {
    // Quotes are taken off before the expansion, so quotes that come from an expanded value stay.
    // A line without text enters as two blanks.
    const std::string text = script::ExpandText(WithoutQuotePair(l->HasText() ? l->Text() : std::string_view("  ")));
    for (std::string& piece : WrapLikePopUp(text, wrap)) {
      if (lines.size() >= kMostLines) return lines;
      lines.push_back(std::move(piece));
    }
  }
  return lines;
}

// A drive root ("C:\") or a full path whose components are DOS names.
bool FullDosPath(std::string_view value) {
  if (value.size() < 3 || !base::IsAsciiLetter(value[0]) || value[1] != ':' || value[2] != '\\') return false;
  return value.size() == 3 || script::DirectoryPathCheck(value);
}

void AttentionMessage(int message) {
  const AttributeWord popup = g_settings.popupAttr;
  g_settings.popupAttr = g_settings.attentionAttr;
  MessageBox(-1, -1, "none", program::MessageLines(message));
  g_settings.popupAttr = popup;
}

// One try of an entry; the header shows on every try.
void AskEntry(const DialogCommand& d, std::string& value, int length, bool upper) {
  // Set anew each time because a box uses its header up, and cleared afterwards so that an undrawn
  // one cannot reach the next box.
  g_windows.headerText = d.header;
  InputBox(d.row, d.column, d.attrName, d.lines, value, length, upper);
  g_windows.headerText.clear();
}

// A full DOS path, asked until one is entered; upper case.
std::string AskDirectory(const DialogCommand& d, std::string value) {
  for (;;) {
    AskEntry(d, value, d.length ? d.length : kDirectoryField, d.upper);
    program::NationalUpperCase(value);
    if (FullDosPath(value)) return value;
    AttentionMessage(kMsgNotFullPath);
  }
}

char AskDrive(const DialogCommand& d, char current) {
  g_windows.headerText = d.header;
  const char letter = DriveLetterInput(d.row, d.column, d.attrName, d.lines, current);
  g_windows.headerText.clear();
  return letter;
}

void AskVariable(const DialogCommand& d) {
  const script::VariableRef v = d.variable;
  std::string value;
  script::AppendValue(v, value);
  switch (v.kind) {
    case script::VariableKind::Directory:
      script::StoreValue(v, AskDirectory(d, value));
      break;
    case script::VariableKind::Text:
      AskEntry(d, value, d.length ? d.length : kTextField, d.upper);
      script::StoreValue(v, value);
      break;
    case script::VariableKind::Number:
      for (;;) {
        AskEntry(d, value, kNumberField, d.upper);
        bool digits = true;
        for (char c : value)
          if (!base::IsDigit(c)) digits = false;
        if (digits) break;
        MessageBox(-1, -1, "attn", program::MessageLines(kMsgInvalidNumber));
      }
      script::StoreValue(v, value);
      break;
    case script::VariableKind::Logical: {
      g_windows.headerText = d.header;
      const bool yes = YesNoBox(d.row, d.column, d.attrName, d.lines);
      g_windows.headerText.clear();
      script::StoreValue(v, yes ? "Y" : "N");
      break;
    }
    case script::VariableKind::None:
      break;
  }
}

void RunDialog(DialogCommand& d) {
  switch (d.kind) {
    case Kind::Timed:
      g_windows.headerText = d.header;
      TimedBox(d.row, d.column, d.attrName, d.lines, d.milliseconds);
      break;
    case Kind::PressAKey:
      g_windows.headerText = d.header;
      MessageBox(d.row, d.column, d.attrName, d.lines);
      break;
    case Kind::Scrolling:
      g_windows.headerText = d.headerGiven ? d.header : std::string(kScrollingHeader);
      ScrollView(d.row, d.column, d.attrName, d.lines, d.length);
      break;
    case Kind::InstallationDirectory: {
      script::RunState& run = script::g_run;
      run.installationDirectory = AskDirectory(d, run.installationDirectory);
      run.installationDrive = run.installationDirectory[0];
      break;
    }
    case Kind::BootDrive:
      script::g_run.bootDrive = AskDrive(d, script::g_run.bootDrive);
      break;
    case Kind::InstallFromDrive:
      program::g_start.installFromDrive = AskDrive(d, program::g_start.installFromDrive);
      break;
    case Kind::Variable:
      AskVariable(d);
      break;
  }
}

// What a Dialog line asks for: its kind, its options (script error 9 for
// a field longer than 76, 220 and 13 from the option words) and its text.
// Without arguments it is a PressAKey box, centred, in the pop-up colours.
DialogCommand DialogArguments() {
  DialogCommand d;
  d.wrap = BorderedWrapWidth(80);
  if (script::HasArgument(1)) {
    std::string_view rest = script::Argument(1);
    if (ReadKind(base::FirstWord(rest), d)) rest.remove_prefix(base::FirstWord(rest).size());
    ScanOptions(rest, d);
  }
  d.lines = ReadText(d.wrap);
  return d;
}

// The check puts back what the options set for the dialog's time: the
// password mode and, from "MaxXY(", the visible lines of later windows.
void CheckDialog() {
  struct Kept {
    bool passwordMode = g_textEntry.passwordMode;
    int maxVisibleLines = g_windows.maxVisibleLines;
    ~Kept() {
      g_textEntry.passwordMode = passwordMode;
      g_windows.maxVisibleLines = maxVisibleLines;
    }
  } kept;
  DialogArguments();
}

void Dialog() {
  script::g_run.positionWordsAllowed = true;
  g_windows.headerText.clear();
  // A dialog run by a button procedure inside another one neither inherits
  // nor ends the outer dialog's password mode.
  const bool outerPasswordMode = g_textEntry.passwordMode;
  g_textEntry.passwordMode = false;
  DialogCommand d = DialogArguments();
  RunDialog(d);
  g_textEntry.passwordMode = outerPasswordMode;
  g_windows.headerText.clear();
  script::SkipToCloser(script::cmd::EndDialog);
}

}  // namespace

void RegisterDialogCommands() {
  script::SetHandler(script::cmd::Dialog, Dialog);
  script::SetArgumentCheck(script::cmd::Dialog, CheckDialog);
}

}  // namespace tvx::ui
