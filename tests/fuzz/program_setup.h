// Shared set-up of the fuzz targets that run pieces of the program: the
// program's own wiring, with the platform's launcher answering for every
// child program (a fuzzed script runs DOSCommand, Run and ExitToDOS but never
// reaches a host program), and every module back at its start for each
// input.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"
#include "program/console.h"
#include "start/wiring.h"

namespace fuzz {

// Every child program "runs" and ends with the number of its arguments, 0 … 3.
inline tvx::process::ChildResult NoChild(const std::string&, const std::vector<std::string>& arguments) {
  tvx::process::ChildResult r;
  r.started = true;
  r.exitCode = int(arguments.size() % 4);
  return r;
}

inline void WireProgram() {
  tvx::process::SetLauncherForTests(&NoChild);
  tvx::start::WireProgram();
}

// The program as it starts, its standard output going to `sink`.
inline void FreshProgram(std::string& sink) {
  tvx::start::ResetProgramState();
  sink.clear();
  tvx::program::g_console.capture = &sink;
}

}  // namespace fuzz
