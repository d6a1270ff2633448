#include "script/script_state.h"

namespace tvx::script {

ScriptState g_script;

}  // namespace tvx::script
