// The commands of the script language core that are not control flow:
// Beep, Delay, EndScript and SoLong, the switches SetBetaTestMode,
// SetDirectVideo, SetSound and SetTraceMode, DefineVariables met in the
// flow, and the assignments and counters.
#pragma once

namespace tvx::script {

// Installs their handlers in the dispatch table and the run as the last
// step of the start sequence (start calls it once).
void RegisterScriptCommands();

// The bell, while sound is on, and a short pause.
void Beep();

}  // namespace tvx::script
