#include "start/start_state.h"

#include "base/exit.h"

namespace tvx::start {

StartState g_start;

int FatalExitCode(int defaultCode) { return g_start.exitCodeSet ? g_start.scriptExitCode : defaultCode; }

void FatalStop(int defaultCode) { throw base::ExitProgram{FatalExitCode(defaultCode)}; }

}  // namespace tvx::start
