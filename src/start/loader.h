// Finding the blocks appended to the program file, loading the message
// module and reading the script text into ScriptLines: from the scrambled
// script block of the program file, or else from a script file in the
// program's directory.
#pragma once

#include <cstdint>

#include "formats/program_file.h"

namespace tvx::start {

// The whole load for the runtime (start step 11): opens ProgramPath, locates
// the blocks, loads the messages and, when `readScript`, reads the script.
// Every failure prints its start error and stops the program.
void LoadScript(bool readScript);

// Locates the trailer and the blocks of an open program file and loads the
// message module (errors 2229, 2230, 2231, 2232, 2233). Fills g_start.
void LocateBlocks(formats::ProgramFile& file);

// Loads the message module at `offset` (errors 2231, 2232, 2233).
void LoadMessageModule(formats::ProgramFile& file, uint64_t offset);

// Where the script text inside the program file starts and how long it is
// (after LocateBlocks found a script block).
uint64_t ScriptTextStart();
uint64_t ScriptTextLength();

}  // namespace tvx::start
