// The steps of the start sequence and of the exit cleanup that belong to
// other subsystems (machine profile, handlers, screen, interpreter, swap
// file). The program's wiring (start/wiring.cpp) installs them once, before
// the start sequence runs; a step whose function is not installed does
// nothing.
#pragma once

namespace tvx::program {

struct StartHooks {
  // Step 4: gathers the machine profile; with the drive report mode the
  // drive inquiry prints its report lines.
  void (*gatherMachineProfile)(bool driveReport) = nullptr;
  // Step 6: the critical-error handler (not under OS/2).
  void (*installCriticalErrorHandler)() = nullptr;
  // Step 7: the handlers that ignore Ctrl-C and Ctrl-Break. On this host
  // both reach the program as keys (the terminal is in raw mode) and a child
  // program's interrupt is ignored while it runs, so no platform installs one;
  // an interrupt signal from elsewhere ends the run with the terminal restored.
  void (*installBreakHandlers)() = nullptr;
  // Step 8, once the cleanup is registered: removes the scratch files that
  // runs which no longer live left behind.
  void (*removeLeftoverScratchFiles)() = nullptr;
  // Step 9: hides the cursor, keeping the shape in force the first time.
  void (*hideCursor)() = nullptr;
  // Step 13, "-m": clears ColourDisplay.
  void (*forceMonochrome)() = nullptr;
  // Step 15: takes over the screen (sets ScreenTaken through ClearScreen).
  void (*takeScreen)() = nullptr;
  // Step 16: asks message 56 about the forced drive and records the answer
  // in the drive table.
  void (*askForcedDriveKind)(char drive) = nullptr;
  // Step 17: runs the interpreter, which ends the program itself.
  void (*runInterpreter)() = nullptr;

  // Exit cleanup step 1, when ScreenTaken: hides the cursor, writes the
  // saved DOS screen back (blank with the cursor at 0,0 when asked to clear)
  // and puts the cursor back.
  void (*restoreScreen)(bool clearScreen) = nullptr;
  // Step 2: blinking back on and the cursor shape kept at start.
  void (*restoreBlinkingAndCursor)() = nullptr;
  // Step 6: the Ctrl-Break vector kept at start (see step 7 above).
  void (*restoreBreakVector)() = nullptr;
  // Step 7: removes the swap file and its directory when one is in use.
  void (*removeSwapFile)() = nullptr;
};

extern StartHooks g_startHooks;

}  // namespace tvx::program
