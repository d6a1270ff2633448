// Shared set-up of the fuzz targets that run pieces of the program: the
// program's own wiring with the commands that start host programs taken out
// (a fuzzed script must not reach the shell), and every module back at its
// start for each input.
#pragma once

#include <string>

#include "program/console.h"
#include "script/interpreter.h"
#include "script/keywords.h"
#include "start/wiring.h"

namespace fuzz {

inline void WireProgram() {
  tvx::start::WireProgram();
  namespace cmd = tvx::script::cmd;
  for (tvx::script::CommandId id : {cmd::DOSCommand, cmd::OSCommand, cmd::Run, cmd::ExitToDOS})
    tvx::script::SetHandler(id, nullptr);
}

// The program as it starts, its standard output going to `sink`.
inline void FreshProgram(std::string& sink) {
  tvx::start::ResetProgramState();
  sink.clear();
  tvx::program::g_console.capture = &sink;
}

}  // namespace fuzz
