/*
 * Holds the one script state; a reset invalidates pointers to its lines.
 */
#include "script/script_state.h"

namespace tvx::script {

ScriptState g_script;

void ResetScriptState() { g_script = ScriptState{}; }

}  // namespace tvx::script
