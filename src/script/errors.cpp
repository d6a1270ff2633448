#include "script/errors.h"

#include <string>

#include "base/exit.h"
#include "base/text_util.h"
#include "program/console.h"
#include "program/messages.h"
#include "platform/journal.h"
#include "program/start_state.h"
#include "script/run_hooks.h"
#include "script/run_state.h"
#include "script/static_check.h"

namespace tvx::script {

namespace {

int HereLine() { return int(g_run.currentLineNumber) + 1; }

// Set while a script error report is made: a message of the report that
// lacks its argument cannot be reported in turn.
bool g_reporting = false;

struct Reporting {
  Reporting() { g_reporting = true; }
  ~Reporting() { g_reporting = false; }
};

void Prompt(program::MessageId id) {
  if (g_runHooks.promptBox) g_runHooks.promptBox(program::FormatMessage(id));
}

// The report of message 129 with the line and the given middle line, then
// the reminder of queued files and the stop. Before the screen is taken, the
// lines are printed as every text of the start is.
[[noreturn]] void ReportAndStop(std::string_view middle, int line) {
  program::LineList lines = program::MessageLines(129, {std::to_string(line)});
  lines.emplace_back(" ");
  lines.emplace_back(middle);
  lines.emplace_back(" ");
  if (!program::g_start.screenTaken) {
    for (const std::string& l : lines) program::Print("\n" + l);
    program::Print("\n");
  } else if (g_runHooks.errorLines) {
    g_runHooks.errorLines(lines);
  }
  if (g_run.pendingFileCount != 0) Prompt(47);
  program::FatalStop(31);
}

}  // namespace

void ScriptError(int number, int line) {
  if (StaticChecking()) throw StaticFinding{number + 2000, line};
  journal::SetEnd(journal::EndHow::kScriptError, number + 2000);
  const Reporting reporting;
  ReportAndStop(program::FormatMessage(210, {std::to_string(number + 2000)}), line);
}

void ScriptErrorHere(int number) { ScriptError(number, HereLine()); }

void ScriptErrorText(std::string_view text, int line) {
  NeedsTheRun();
  journal::SetEnd(journal::EndHow::kScriptError);
  const Reporting reporting;
  ReportAndStop(text, line);
}

void ScriptProblem(std::string_view text, int line) {
  NeedsTheRun();
  program::LineList lines = program::MessageLines(128);
  program::JoinLines(lines, program::MessageLines(129, {std::to_string(line)}));
  lines.emplace_back(text);
  program::JoinLines(lines, program::MessageLines(113));
  const bool yes = g_runHooks.attentionYesNo ? g_runHooks.attentionYesNo(lines) : true;
  journal::CountProblem(yes);
  if (!yes) {
    journal::SetEnd(journal::EndHow::kQuit);
    NormalEnd(false);
  }
}

void NormalEnd(bool quiet) {
  NeedsTheRun();
  journal::SetEnd(journal::EndHow::kNormal);
  if (!quiet) {
    if (g_run.completionStatus == kUnfinished) Prompt(45);
    if (g_run.pendingFileCount != 0) Prompt(47);
    if (g_run.systemFilesChanged & 0xFF) Prompt(98);
  }
  throw base::ExitProgram{program::FatalExitCode(0)};
}

void RuntimeDefinitionError(std::string_view name, int number) {
  if (StaticChecking()) throw StaticFinding{number + 1000, HereLine()};
  journal::SetEnd(journal::EndHow::kScriptError, number + 1000);
  std::string text = "Error (";
  text.append(base::FirstWord(name));
  text += "): " + std::to_string(number + 1000);
  ScriptProblem(text, HereLine());
  throw base::ExitProgram{program::FatalExitCode(0)};
}

void ReportMissingMessageArgument(bool onCurrentLine) {
  if (g_reporting) program::FatalStop(31);
  ScriptError(kErrMissingMessageArgument, onCurrentLine ? HereLine() : 0);
}

}  // namespace tvx::script
