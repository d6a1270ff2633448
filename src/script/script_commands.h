// The commands of the script language core that are not control flow:
// Beep, Delay, EndScript and SoLong, the switches SetBetaTestMode,
// SetDirectVideo, SetSound and SetTraceMode, DefineVariables met in the
// flow, and the assignments and counters.
#pragma once

namespace tvx::script {

// Installs their handlers in the dispatch table (start calls it once).
void RegisterScriptCommands();

}  // namespace tvx::script
