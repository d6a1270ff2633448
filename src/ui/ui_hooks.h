// What the screen and keyboard code needs from the pieces above it, handed
// down at start (start/wiring.cpp): the run-time error reports and the
// normal end of the interpreter, the running of a button procedure and the
// critical-error box. A hook that is not installed falls back to ending the
// program (errors, the normal end) or to doing nothing (the others).
#pragma once

#include <string>
#include <string_view>

namespace tvx::ui {

struct UiHooks {
  // ScriptError(number, CurrentLineNumber + 1): shows the error and ends
  // the program; never returns.
  void (*scriptError)(int number) = nullptr;
  // ScriptProblem(text, CurrentLineNumber + 1): returns when the user
  // answers Yes, ends the run otherwise.
  void (*scriptProblem)(std::string_view text) = nullptr;
  // NormalEnd(quiet): ends the program; never returns.
  void (*normalEnd)(bool quiet) = nullptr;

  // A button procedure, in two steps around the screen save of ReadKey.
  // enterProcedure finds the Procedure line of the name (script errors 164
  // and 165) and enters it as Do does (call depth, saved tables, return
  // point; script error 45). runProcedure then runs its lines up to its
  // EndProcedure (Exit passes straight there) and leaves it as EndProcedure
  // does.
  void (*enterProcedure)(const std::string& name) = nullptr;
  void (*runProcedure)() = nullptr;

  // The last step of taking the screen over: the critical-error handler
  // prepares the texts and geometry of its box.
  void (*prepareCriticalErrorBox)() = nullptr;
};

extern UiHooks g_uiHooks;

// Calls of the hooks with their fallbacks.
[[noreturn]] void RaiseScriptError(int number);
void RaiseScriptProblem(const std::string& text);
// A problem the run cannot go past: reported as a problem, then the program
// ends with ScriptExitCode in its current value even when the user goes on.
[[noreturn]] void RaiseProblemThenStop(const std::string& text);
[[noreturn]] void EndRunNormally(bool quiet);

}  // namespace tvx::ui
