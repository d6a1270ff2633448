// Judging a line before the run: the building tool's check hands each
// compiled line to the argument check its command registered, the part of
// the command's own handler that reads and checks the arguments and
// changes nothing. While a check runs (StaticCheckScope), ScriptError and a
// run-time definition error throw StaticFinding instead of showing the
// error box, and whatever only the run can give — the value of a variable
// or a system variable, a value name such as FREESPACEONDRIVE C, an outside
// problem for the user to judge — throws RunValueNeeded: such a line cannot
// be judged before the run, and the check passes over it.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "script/interpreter.h"

namespace tvx::script {

// The error the run would show on this line: the number as shown (plus 2000
// for a script error, plus 1000 for a definition error) and the 1-based line.
struct StaticFinding {
  int shown = 0;
  int line = 0;
};

struct RunValueNeeded {};

// Static checking is on from construction to destruction. The position
// words CENTER and WHERENOW count as allowed meanwhile: whether a Dialog or
// TextBox ran before depends on the flow.
class StaticCheckScope {
 public:
  StaticCheckScope();
  ~StaticCheckScope();
  StaticCheckScope(const StaticCheckScope&) = delete;
  StaticCheckScope& operator=(const StaticCheckScope&) = delete;

 private:
  bool positionWords_;
};

bool StaticChecking();

// Ends the check of a line that needs a value of the run (throws
// RunValueNeeded). Only while StaticChecking().
[[noreturn]] void NeedRunValue();

// Called where the program is about to ask what only the run has (a
// variable's value, the user's drives and files): ends a static check
// there, and does nothing during the run.
inline void NeedsTheRun() {
  if (StaticChecking()) NeedRunValue();
}

// An argument check made of a command's reading of its arguments, whose
// result the check does not need: SetArgumentCheck(id, Checked<Reading>).
template <auto Read>
void Checked() {
  static_cast<void>(Read());
}

// The argument check of a command (0 … 110), a system-variable assignment
// (111 … 128) or the user-variable assignment (129), registered beside its
// handler.
void SetArgumentCheck(CommandId id, Handler check);
Handler ArgumentCheck(CommandId id);

// No argument or body-line check registered (with the handlers, by
// ResetHandlers).
void ClearArgumentChecks();

// The check of the body lines of a block (by the opener's CommandId): run
// for every line with text between the opener and its closer, each as the
// current line.
void SetBodyLineCheck(CommandId opener, Handler check);

// Runs the argument check of a compiled line as the interpreter would reach
// it (current line, line number, argument split) inside a StaticCheckScope:
// the finding, or nothing when the line passes or needs the run to be
// judged. A line without a registered check passes.
std::optional<StaticFinding> CheckLineArguments(ScriptLine& line);

// A look of the caller's own at a line (the building tool holds the file
// names of the script against the product's files): the line, and for a
// block body line the CommandId of its block's opener (cmd::NotCompiled
// otherwise). It runs as the checks do, the line current with its
// arguments split, inside a StaticCheckScope; what it throws ends its look
// at that line.
using LineVisit = std::function<void(const ScriptLine& line, CommandId opener)>;

// Every finding of the compiled script (g_script.lines), in line order: the
// argument check of each line up to the first EndScript, and for the body
// lines of a block the body-line check of its opener. At most one finding a
// line: the first error the run would show there. `visit` sees every line
// with text after its checks.
std::vector<StaticFinding> CheckScriptLines(const LineVisit& visit = nullptr);

}  // namespace tvx::script
