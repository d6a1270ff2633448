/*
 * Carries out the script lines that set something: the system variables, the script's own
 * variables, and the counters that step a number or the last character of a text. Registration
 * ties each command to a handler for the run and to a check made beforehand. A handler reads the
 * current line, works out the value and stores it in g_run, in program::g_start or through the
 * variable store. An assignment's check runs the same handler and then puts the system variables
 * back, while a counter's check only looks up the variable.
 */
#include "script/assignments.h"

#include <string>

#include "base/text_util.h"
#include "program/start_state.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/run_hooks.h"
#include "script/run_state.h"
#include "script/static_check.h"
#include "script/variable_access.h"

namespace tvx::script {

namespace {

constexpr size_t kMostPathCharacters = 79;
constexpr size_t kMostSlotCharacters = 254;

// "name := value": argument 1 is ":=" and argument 2 the value.
struct SystemAssignment {
  bool hasAssign = false;
  bool hasValue = false;
  std::string_view value;
};

// hasValue implies hasAssign, so a handler with one error number for both cases tests hasValue
// alone. Without a value the view stays empty.
SystemAssignment ReadSystemAssignment() {
  SystemAssignment a;
  a.hasAssign = ArgumentWord(1) == ":=";
  a.hasValue = a.hasAssign && HasArgument(2);
  if (a.hasValue) a.value = Argument(2);
  return a;
}

// The expanded value cut to n characters.
std::string ExpandedCut(std::string_view value, size_t n) {
  // Expansion comes before the cut, so the limit applies to the expanded text and not to the
  // script's spelling.
  FixedText t(value);
  ExpandText(t);
  t.Cut(n);
  return t.String();
}

// A value that must be exactly one letter: stored in upper case.
char OneLetter(std::string_view value, int error) {
  const std::string v = ExpandText(value);
  // The length is judged after expansion: "c" gives 'C', while "C:" has two characters and is an
  // error.
  if (v.size() != 1 || !base::IsAsciiLetter(v[0])) ScriptErrorHere(error);
  return base::AsciiUpper(v[0]);
}

void AssignAdditionalSpaceRequired() {
  const SystemAssignment a = ReadSystemAssignment();
  if (!a.hasValue) ScriptErrorHere(2);
  const int32_t value = LeadingNumber(ExpandText(a.value));
  // A queue size that is already set includes the old additional space, so the old figure is
  // exchanged for the new one: 1000 with 200 inside becomes 1300 when the new value is 500. A size
  // of 0 is left alone. The sum is done in 64 bits because the value is signed and the queue size
  // is not.
  if (g_run.queueSize != 0)
    g_run.queueSize = uint32_t(int64_t(g_run.queueSize) + int64_t(value) - int64_t(g_run.additionalSpaceRequired));
  g_run.additionalSpaceRequired = value;
}

void AssignBootDrive() {
  const SystemAssignment a = ReadSystemAssignment();
  if (!a.hasValue) ScriptErrorHere(16);
  g_run.bootDrive = OneLetter(a.value, 16);
}

void AssignCommandLine() {
  const SystemAssignment a = ReadSystemAssignment();
  if (!a.hasValue) ScriptErrorHere(198);
  // The slot is the distance from CommandLine0, which needs the ten command ids to be consecutive
  // and in order.
  const size_t slot = size_t(CurrentLine->commandId - cmd::CommandLine0);
  std::string_view rest;
  std::string value;
  if (FormWord(a.value, "SubStringOf", rest)) {
    value = SubStringOf(rest);
  } else if (FormWord(a.value, "FullPathTo", rest)) {
    value = FullPathTo(rest);
  } else {
    value = base::FoldWhite(ExpandedCut(a.value, kMostSlotCharacters));
    std::string found;
    // The search result replaces the value only when the hook is installed and reports a hit;
    // otherwise the folded text itself is stored.
    if (g_runHooks.textSearch && g_runHooks.textSearch(value, found)) value = found;
  }
  // Results of SubStringOf, FullPathTo and the text search have not been cut yet, so the slot
  // limit is applied here for all the branches.
  if (value.size() > kMostSlotCharacters) value.resize(kMostSlotCharacters);
  program::g_start.commandLineSlots[slot] = value;
}

void AssignInstallationDirectory() {
  const SystemAssignment a = ReadSystemAssignment();
  if (!a.hasValue) ScriptErrorHere(77);
  // The cut comes before the folding, so the 79 characters are counted on the unfolded path.
  g_run.installationDirectory = FoldBackslashes(ExpandedCut(a.value, kMostPathCharacters));
  const std::string& dir = g_run.installationDirectory;
  if (!DirectoryPathCheck(dir)) ScriptErrorHere(87);
  // The drive follows from the path: one that starts with "c:" gives 'C', and an empty path or one
  // that starts with another character gives 0.
  g_run.installationDrive = !dir.empty() && base::IsAsciiLetter(dir[0]) ? base::AsciiUpper(dir[0]) : 0;
}

void AssignInstallFromDirectory() {
  const SystemAssignment a = ReadSystemAssignment();
  // Something other than ":=" after the command is error 77; nothing at all, or ":=" without a
  // value, is error 80.
  if (!a.hasAssign) ScriptErrorHere(HasArgument(1) ? 77 : 80);
  if (!a.hasValue) ScriptErrorHere(80);
  program::g_start.programDirectory = ExpandedCut(a.value, kMostPathCharacters);
}

void AssignInstallFromDrive() {
  const SystemAssignment a = ReadSystemAssignment();
  if (!a.hasValue) ScriptErrorHere(80);
  program::g_start.installFromDrive = OneLetter(a.value, 80);
}

void AssignExitCode() {
  const SystemAssignment a = ReadSystemAssignment();
  if (!a.hasValue) ScriptErrorHere(78);
  const int32_t value = LeadingNumber(base::FoldWhite(ExpandText(a.value)));
  // Only the low eight bits are kept, so 256 becomes 0 and -1 becomes 255. With the flag set
  // below, FatalExitCode prefers this code to its caller's default.
  program::g_start.scriptExitCode = uint8_t(value);
  program::g_start.exitCodeSet = true;
}

void AssignWindowsDirectory() {
  const SystemAssignment a = ReadSystemAssignment();
  if (!a.hasAssign) ScriptErrorHere(HasArgument(1) ? 77 : 223);
  if (!a.hasValue) ScriptErrorHere(223);
  std::string_view rest;
  const std::string value = FormWord(a.value, "FullPathTo", rest) ? FullPathTo(rest) : std::string(a.value);
  g_run.windowsDirectory = ExpandedCut(value, kMostPathCharacters);
}

// An optional "-" and the leading digits; reading stops at the first
// other character.
int32_t NumberOf(std::string_view text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  // Unsigned arithmetic lets a long number wrap modulo 2^32 without undefined signed overflow:
  // "4294967297" gives 1. "-12x" collects 12 and returns -12; text without leading digits gives 0.
  uint32_t n = 0;
  while (i < text.size() && base::IsDigit(text[i])) n = n * 10 + uint32_t(text[i++] - '0');
  return int32_t(negative ? 0u - n : n);
}

void AssignUserVariable() {
  std::string_view text = CurrentLine->Text();
  // On a line that begins with "=", the part up to the first colon is skipped, so "=a: N := 5" is
  // read as "N := 5". Without a colon the text stays whole.
  if (!text.empty() && text.front() == '=') {
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos) text = base::SkipWhite(text.substr(colon + 1));
  }
  const std::string_view name = base::FirstWord(text);
  const std::string_view rest = text.substr(name.size());
  // White space must follow the name, so the operator cannot be joined to it. "N := 5" leaves " :=
  // 5" as the rest.
  if (name.empty() || rest.empty() || !base::IsWhite(rest.front())) ScriptErrorHere(86);
  // The first ":=" is the operator; a later one belongs to the value.
  const size_t assign = rest.find(":=");
  if (assign == std::string_view::npos) ScriptErrorHere(86);
  const std::string_view value = base::SkipWhite(rest.substr(assign + 2));
  if (value.empty()) ScriptErrorHere(86);

  const VariableRef ref = FindVariable(name);
  switch (ref.kind) {
    case VariableKind::Number: StoreNumber(ref, NumberOf(NumberAssignmentValue(value))); break;
    case VariableKind::Directory: {
      std::string path = TextAssignmentValue(value);
      FoldBackslashesInPlace(path);
      StoreText(ref, path);
      if (!DirectoryPathCheck(path)) ScriptErrorHere(87);
      break;
    }
    case VariableKind::Text: {
      std::string text = TextAssignmentValue(value);
      FoldBackslashesInPlace(text);
      StoreText(ref, text);
      break;
    }
    case VariableKind::Logical: {
      const std::string v = TextAssignmentValue(value);
      // Only the first character decides, so "Yes" and "y" both store true; an empty value becomes
      // '\0' and ends in error 88.
      const char c = v.empty() ? '\0' : v.front();
      if (c == 'Y' || c == 'y') StoreLogical(ref, true);
      else if (c == 'N' || c == 'n') StoreLogical(ref, false);
      else ScriptErrorHere(88);
      break;
    }
    case VariableKind::None: ScriptErrorHere(99);
  }
}

// The variable a counter command names: the first word of argument 1
// (script error 163 without one), of the kind the command counts
// (definition error 99 otherwise).
VariableRef CounterVariable(VariableKind kind) {
  RequiredArgument();
  const std::string_view name = ArgumentWord(1);
  const VariableRef ref = FindVariable(name);
  if (ref.kind != kind) RuntimeDefinitionError(name, 99);
  return ref;
}

VariableRef NumberCounter() { return CounterVariable(VariableKind::Number); }
VariableRef TextCounter() { return CounterVariable(VariableKind::Text); }

// The Number variable named by argument 1 raised by `step`, stored through
// the store of digits (a negative result is script error 84).
void CountNumber(int step) {
  const VariableRef ref = NumberCounter();
  // Adding as unsigned makes a step of -1 work by wrap-around (5 becomes 4) and avoids signed
  // overflow at the top: 2147483647 plus 1 turns negative, which the store then refuses.
  const int32_t value = int32_t(uint32_t(NumberValue(ref)) + uint32_t(step));
  StoreValue(ref, std::to_string(value));
}

void IncrementNumber() { CountNumber(1); }
void DecrementNumber() { CountNumber(-1); }

void IncrementString() {
  const VariableRef ref = TextCounter();
  std::string value = TextValue(ref);
  if (value.empty()) return;
  // Only the last character moves, with no carry to the one before: "A1" becomes "A2", but "A9"
  // becomes "A:".
  value.back() = char(uint8_t(value.back()) + 1);
  // A character code that wraps to 0 ends the text there.
  if (value.back() == '\0') value.pop_back();
  StoreText(ref, value);
}

// The check of an assignment is the assignment itself: the system
// variables it sets are put back afterwards, and a variable's value is not
// stored while a static check runs (variable_access). Values of the run
// stop it as they stop every check.
template <Handler assign>
void CheckAssignment() {
  // The initializers copy the state before the handler runs, and the destructor restores it even
  // when the handler leaves by an exception. A handler that sets a further field of g_run needs
  // that field added here; g_start is kept whole.
  struct Kept {
    int32_t additionalSpaceRequired = g_run.additionalSpaceRequired;
    uint32_t queueSize = g_run.queueSize;
    char bootDrive = g_run.bootDrive;
    std::string installationDirectory = g_run.installationDirectory;
    char installationDrive = g_run.installationDrive;
    std::string windowsDirectory = g_run.windowsDirectory;
    program::StartState start = program::g_start;
    ~Kept() {
      g_run.additionalSpaceRequired = additionalSpaceRequired;
      g_run.queueSize = queueSize;
      g_run.bootDrive = bootDrive;
      g_run.installationDirectory = std::move(installationDirectory);
      g_run.installationDrive = installationDrive;
      g_run.windowsDirectory = std::move(windowsDirectory);
      program::g_start = std::move(start);
    }
  } kept;
  assign();
}

}  // namespace

void RegisterAssignmentCommands() {
  SetHandler(cmd::AdditionalSpaceRequired, AssignAdditionalSpaceRequired);
  SetHandler(cmd::BootDrive, AssignBootDrive);
  // One handler serves all ten slots and tells them apart by the current line's command id.
  for (CommandId id = cmd::CommandLine0; id <= cmd::CommandLine9; ++id) SetHandler(id, AssignCommandLine);
  SetHandler(cmd::InstallationDirectory, AssignInstallationDirectory);
  SetHandler(cmd::TarvenixExitCode, AssignExitCode);
  SetHandler(cmd::InstallFromDirectory, AssignInstallFromDirectory);
  SetHandler(cmd::InstallFromDrive, AssignInstallFromDrive);
  SetHandler(cmd::WindowsDirectory, AssignWindowsDirectory);
  SetHandler(cmd::AssignmentLine, AssignUserVariable);
  SetHandler(cmd::IncrementNumber, IncrementNumber);
  SetHandler(cmd::DecrementNumber, DecrementNumber);
  SetHandler(cmd::IncrementString, IncrementString);

  SetArgumentCheck(cmd::AdditionalSpaceRequired, CheckAssignment<AssignAdditionalSpaceRequired>);
  SetArgumentCheck(cmd::BootDrive, CheckAssignment<AssignBootDrive>);
  for (CommandId id = cmd::CommandLine0; id <= cmd::CommandLine9; ++id)
    SetArgumentCheck(id, CheckAssignment<AssignCommandLine>);
  SetArgumentCheck(cmd::InstallationDirectory, CheckAssignment<AssignInstallationDirectory>);
  SetArgumentCheck(cmd::TarvenixExitCode, CheckAssignment<AssignExitCode>);
  SetArgumentCheck(cmd::InstallFromDirectory, CheckAssignment<AssignInstallFromDirectory>);
  SetArgumentCheck(cmd::InstallFromDrive, CheckAssignment<AssignInstallFromDrive>);
  SetArgumentCheck(cmd::WindowsDirectory, CheckAssignment<AssignWindowsDirectory>);
  SetArgumentCheck(cmd::AssignmentLine, CheckAssignment<AssignUserVariable>);
  // The counters read the variable's value: only its name and kind can be
  // judged before the run.
  SetArgumentCheck(cmd::IncrementNumber, Checked<NumberCounter>);
  SetArgumentCheck(cmd::DecrementNumber, Checked<NumberCounter>);
  SetArgumentCheck(cmd::IncrementString, Checked<TextCounter>);
}

}  // namespace tvx::script
