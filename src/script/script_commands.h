// The commands of the script language core that are neither control flow
// nor assignments: Beep, Delay, EndScript and SoLong, the switches
// SetBetaTestMode, SetDirectVideo, SetSound and SetTraceMode, and
// DefineVariables met in the flow.
#pragma once

namespace tvx::script {

// Installs their handlers in the dispatch table, and the argument checks
// of Delay and the switches.
void RegisterScriptCommands();

// The bell, while sound is on, and a short pause.
void Beep();

}  // namespace tvx::script
