// Everything the screen code offers the running script, installed at once:
// the text commands, the Set… commands, LetButton with its procedures,
// GetMenuChoice, Dialog, BrowseFile and the trace view, the
// boxes that the error reports and the normal end show, the one-moment
// notice from the start of the run, and the reports the screen code makes
// through the interpreter (ScriptError, ScriptProblem, NormalEnd); and the
// screen steps of the start sequence and the exit cleanup, the
// critical-error handler among them (InstallUiHooks).
#pragma once

namespace tvx::ui {

// Start calls it once, before the run.
void RegisterScreenCommands();

}  // namespace tvx::ui
