/*
 * Undoes the program's hold on the machine at exit through optional hooks, printing the closing
 * messages once the screen is back.
 */
#include "start/exit_cleanup.h"

#include "start/console.h"
#include "start/messages.h"
#include "start/start_hooks.h"
#include "start/start_state.h"

namespace tvx::start {

StartHooks g_startHooks;

void RegisterExitCleanup() { g_start.cleanupRegistered = true; }

void RunExitCleanup() {
  StartState& s = g_start;
  if (!s.cleanupRegistered) return;
  // Cleared before the hooks run, so a second call, even one made from inside a hook, returns at
  // once.
  s.cleanupRegistered = false;
  if (s.screenTaken && g_startHooks.restoreScreen) g_startHooks.restoreScreen(s.clearScreenOnExit);
  if (g_startHooks.restoreBlinkingAndCursor) g_startHooks.restoreBlinkingAndCursor();
  if (s.outOfMemory || s.windowOverflow) {
    for (const std::string& line : MessageLines(78)) Print("\n" + line);
    Print("\n");
  }
  if (!s.exitMessage.empty()) Print("\n" + s.exitMessage + "\n");
  Print("\n");
  if (g_startHooks.restoreBreakVector) g_startHooks.restoreBreakVector();
  if (g_startHooks.removeSwapFile) g_startHooks.removeSwapFile();
  FlushConsole();
}

}  // namespace tvx::start
