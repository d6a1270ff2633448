#include "start/exit_cleanup.h"

#include "platform/dos.h"
#include "program/console.h"
#include "program/messages.h"
#include "program/start_hooks.h"
#include "program/start_state.h"

namespace tvx::start {

void RegisterExitCleanup() { program::g_start.cleanupRegistered = true; }

void RunExitCleanup() {
  program::StartState& s = program::g_start;
  if (!s.cleanupRegistered) return;
  s.cleanupRegistered = false;
  if (s.screenTaken && program::g_startHooks.restoreScreen) program::g_startHooks.restoreScreen(s.clearScreenOnExit);
  if (program::g_startHooks.restoreBlinkingAndCursor) program::g_startHooks.restoreBlinkingAndCursor();
  if (s.outOfMemory || s.windowOverflow) {
    for (const std::string& line : program::MessageLines(78)) program::Print("\n" + line);
    program::Print("\n");
  }
  if (!s.exitMessage.empty()) program::Print("\n" + s.exitMessage + "\n");
  program::Print("\n");
  if (program::g_startHooks.restoreBreakVector) program::g_startHooks.restoreBreakVector();
  if (program::g_startHooks.removeSwapFile) program::g_startHooks.removeSwapFile();
  // Files this run was still writing: what they were to replace stays.
  dos::RemoveRunFiles();
  program::FlushConsole();
}

}  // namespace tvx::start
