#include "script/interpreter.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "base/exit.h"
#include "base/text_util.h"
#include "platform/environment.h"
#include "platform/journal.h"
#include "program/start_state.h"
#include "script/errors.h"
#include "script/run_hooks.h"
#include "script/script_state.h"
#include "script/static_check.h"

namespace tvx::script {

namespace {

// A command whose handler is not part of this program: reported like a
// script error, with the keyword in place of the error code.
void NotAvailable() {
  const CommandId id = CurrentLine->commandId;
  std::string text(KeywordName(id));
  if (text.empty()) text = "This command";
  text += " is not available yet";
  ScriptErrorText(text, int(CurrentLineNumber) + 1);
}

void UserAssignmentNotAvailable() {
  ScriptErrorText("Assignments are not available yet", int(CurrentLineNumber) + 1);
}

Handler g_userAssignment = UserAssignmentNotAvailable;

// Lines without a handler of their own (the End… keywords, MainMemory,
// labels, "[POINT" lines, assignments): an assignment when the text holds
// ":=", otherwise nothing.
void AssignmentOrNothing() {
  if (HoldsAssignment(CurrentLine->Text())) g_userAssignment();
}

// The compiler gives an assignment line its CommandId only when the text
// holds ":=".
void UserAssignment() { g_userAssignment(); }

// DOSCommand, OSCommand and Run end the time in which a position argument
// may say CENTER or WHERENOW (a Dialog or TextBox starts it). The table
// holds a wrapper that clears the permission before the command's own
// handler runs, whichever subsystem registers it.
Handler g_programHandler[3] = {NotAvailable, NotAvailable, NotAvailable};

// A Handler takes no arguments, so the slot number is compiled in; the slot is read at each call,
// which lets a later registration take effect.
template <int k>
void ProgramCommand() {
  g_run.positionWordsAllowed = false;
  g_programHandler[k]();
}

constexpr int ProgramSlot(CommandId id) {
  switch (id) {
    case cmd::DOSCommand: return 0;
    case cmd::OSCommand: return 1;
    case cmd::Run: return 2;
    default: return -1;
  }
}

// EndProcedure (38) and EndScript (40) lie outside these ranges, so unlike the other End… keywords
// they can be given a handler.
constexpr bool HasNoHandler(CommandId id) {
  return (id >= cmd::EndAppendFile && id <= cmd::EndQueFiles) || id == cmd::EndRejectActiveDevices ||
         (id >= cmd::EndSetSupportInformation && id <= cmd::EndUnQueFiles) || id == cmd::MainMemory;
}

struct DispatchTable {
  Handler entry[256];
  constexpr DispatchTable() : entry{} {
    for (int id = 0; id < 256; ++id) {
      const bool command = id <= cmd::VerifyCorrectMedia && !HasNoHandler(CommandId(id));
      const bool systemVariable = id >= cmd::AdditionalSpaceRequired && id <= cmd::WindowsDirectory && id != cmd::Point;
      entry[id] = command || systemVariable ? NotAvailable : AssignmentOrNothing;
    }
    entry[cmd::AssignmentLine] = UserAssignment;
    entry[cmd::DOSCommand] = ProgramCommand<0>;
    entry[cmd::OSCommand] = ProgramCommand<1>;
    entry[cmd::Run] = ProgramCommand<2>;
  }
};

// Initialized at compile time, so a registration made during static initialization cannot be
// overwritten by a later construction of the table.
constinit DispatchTable g_table;

}  // namespace

void ResetHandlers() {
  g_table = DispatchTable{};
  ClearArgumentChecks();
  for (Handler& h : g_programHandler) h = NotAvailable;
  g_userAssignment = UserAssignmentNotAvailable;
}

void SetHandler(CommandId id, Handler handler) {
  if (id == cmd::AssignmentLine) {
    g_userAssignment = handler ? handler : UserAssignmentNotAvailable;
    return;
  }
  if (id > 255 || HasNoHandler(id) || id == cmd::Point || id > cmd::WindowsDirectory) return;
  if (const int slot = ProgramSlot(id); slot >= 0) {
    g_programHandler[slot] = handler ? handler : NotAvailable;
    return;
  }
  g_table.entry[id] = handler ? handler : NotAvailable;
}

Handler GetHandler(CommandId id) {
  if (id == cmd::AssignmentLine) return g_userAssignment;
  // Gives the registered handler, not the wrapper in the table: passing the wrapper back to
  // SetHandler would put it in its own slot, and it would call itself endlessly.
  if (const int slot = ProgramSlot(id); slot >= 0) return g_programHandler[slot];
  return id < 256 ? g_table.entry[id] : nullptr;
}

bool HoldsAssignment(std::string_view text) { return text.find(":=") != std::string_view::npos; }

namespace {

// The bytes of a line as the split sees them.
enum : uint8_t { kWordByte, kWhiteByte, kNulByte };
struct SplitBytes {
  uint8_t of[256] = {};
  constexpr SplitBytes() {
    for (int c = 0; c < 256; ++c) of[c] = c == 0 ? kNulByte : base::IsWhite(char(c)) ? kWhiteByte : kWordByte;
  }
};
constexpr SplitBytes kSplitBytes;

void Split(const ScriptLine& line, uint16_t* offsets) {
  for (int k = 0; k < kArgumentSlots; ++k) offsets[k] = kNoArgument;
  if (!line.HasText()) return;
  // The text of every line ends with a NUL (ScriptLines), which stops
  // both loops without a test of the length; a NUL inside the text belongs
  // to its word.
  const char* t = line.text;
  const size_t n = line.length;
  size_t i = 0;
  auto passWhite = [&] {
    while (kSplitBytes.of[uint8_t(t[i])] == kWhiteByte) ++i;
  };
  auto passWord = [&] {
    while (true) {
      while (kSplitBytes.of[uint8_t(t[i])] == kWordByte) ++i;
      if (i >= n || t[i] != '\0') return;
      ++i;
    }
  };
  if (t[0] == '=') {
    // "=" label, then one more character: the colon when it stands apart,
    // else the first letter of the command word.
    ++i;
    passWhite();
    passWord();
    passWhite();
    if (i < n) ++i;
    if (i >= n) return;
    passWhite();
  }
  passWord();
  passWhite();
  int k = 0;
  while (i < n && k < kArgumentSlots) {
    offsets[k++] = uint16_t(i);
    passWord();
    passWhite();
  }
}

}  // namespace

void SplitArguments(const ScriptLine& line) {
  if (!line.argumentsSplit) {
    Split(line, line.argumentOffsets);
    line.argumentsSplit = true;
  }
  std::copy(std::begin(line.argumentOffsets), std::end(line.argumentOffsets), g_run.argumentOffsets);
}

void DispatchLine() {
  const ScriptLine& line = *CurrentLine;
  const CommandId id = line.commandId;
  if (id == cmd::BlockBodyLine || id == cmd::BlankLine) return;
  if (line.choiceGate != 0 && !g_run.choiceTable[line.choiceGate]) return;
  if (g_run.traceMode && g_runHooks.showTrace && line.HasText() && !HoldsAssignment(line.Text()))
    g_runHooks.showTrace(line.Text());
  g_table.entry[id & 0xFF]();
}

void ExecuteLine(ScriptLine* line) {
  CurrentLine = line;
  CurrentLineNumber = line->lineNumber;
  SplitArguments(*line);
  DispatchLine();
}

bool HasArgument(int k) {
  return k >= 1 && k <= kArgumentSlots && g_run.argumentOffsets[k - 1] != kNoArgument && CurrentLine &&
         CurrentLine->HasText();
}

std::string_view Argument(int k) {
  if (!HasArgument(k)) return {};
  // The offsets belong to the line split last, so a handler must fetch its arguments before it
  // moves CurrentLine, for instance through SkipToCloser.
  return CurrentLine->Text().substr(g_run.argumentOffsets[k - 1]);
}

std::string_view ArgumentWord(int k) { return base::FirstWord(Argument(k)); }

// Takes the first match without counting nested blocks; when there is none, CurrentLine stays
// where it was.
void SkipToCloser(CommandId closer) {
  for (ScriptLine* l = CurrentLine; l; l = l->next) {
    if (l->commandId == closer) {
      CurrentLine = l;
      CurrentLineNumber = l->lineNumber;
      return;
    }
  }
}

void StartRun() {
  g_run.choiceTable.fill(0);
  g_run.ifStateTable.fill(0);
  g_run.callStack = CallStack{};
  g_run.jumps = JumpIndex{};
  g_run.running = true;

  const std::string comspec = env::LookupPrefix("COMSPEC=");
  if (!comspec.empty()) g_run.bootDrive = base::AsciiUpper(comspec.front());
  if (program::g_start.installDriveForced) g_run.installationDrive = program::g_start.forcedInstallDrive;

  if (g_runHooks.findLibrary) g_runHooks.findLibrary();
  if (g_runHooks.allowNotices) g_runHooks.allowNotices();
}

void Run() {
  StartRun();
  for (CurrentLine = g_script.lines.head; CurrentLine; CurrentLine = CurrentLine->next) {
    CurrentLineNumber = CurrentLine->lineNumber;
    SplitArguments(*CurrentLine);
    DispatchLine();
  }
  journal::SetEnd(journal::EndHow::kPastEnd);
  throw base::ExitProgram{255};
}

}  // namespace tvx::script
