// The program's plan: every hook through which a lower layer calls a higher
// one (the message module, the start sequence and the exit cleanup, the
// screen code, the interpreter, the conditions, the platform) and every
// command set of the dispatch table, installed in one place before anything
// can be shown. No hook is replaced while the program runs.
#pragma once

namespace tvx::start {

// Installs every hook and registers every command set; the dispatch table
// holds exactly the program's handlers afterwards. Calling it again installs
// the same plan.
void WireProgram();

// Puts the state of every module back to how the program starts: the start
// state and console, the message module, the machine profile and national
// table, the script and its run, the screen, windows, boxes, keys and
// settings, the critical-error handler, the queue, library, copy engine,
// file commands and location choice, the system-file blocks and the examined
// file. The platform's settings (drives, display, machine facts) are read
// from the environment by their own Init functions and are not touched.
void ResetProgramState();

}  // namespace tvx::start
