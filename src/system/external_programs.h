// External programs: DOSCommand / OSCommand (a command line through the
// command interpreter), Run (a program file, or the interpreter when asked)
// and ExitToDOS (an interactive shell). The outcome of the last run is kept
// in g_run.dosExitCode and g_run.dosErrorCode.
//
// On this host the command interpreter is the host shell ($SHELL, else
// /bin/sh, with "-c" for "/c"); COMSPEC must still be set for it to be
// found. Located programs are started directly, and nothing is ever swapped
// out: the options that ask for it are accepted and change nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "script/expand.h"

namespace tvx::system {

// RunResult codes other than a normal end (0 … 255) and the termination
// types of the high byte.
inline constexpr uint16_t kRunImageNotWritten = 0x0100;
inline constexpr uint16_t kRunNotFound = 0x0200;
inline constexpr uint16_t kRunNoEnvironment = 0x0400;
inline constexpr uint16_t kRunSwapImpossible = 0x0500;
inline constexpr uint16_t kRunCtrlC = 0x0100;
inline constexpr uint16_t kRunCriticalError = 0x0200;
inline constexpr uint16_t kRunLoadRefused = 0x0300;

// True when the name is the command interpreter: the value of COMSPEC (any
// case), which must be set and not empty.
bool IsCommandInterpreter(std::string_view name);

// An empty name stands for COMSPEC. A name with an extension is tested as
// it stands; one without is tried with ".COM", then ".EXE", then bare when
// the host file has an execute bit. A name without drive or directory is
// then looked for in the directories of PATH. When found, the name is the
// one that succeeded.
bool LocateProgram(std::string& name);

// Runs the program with the argument text (the interpreter: "/c text" runs
// the text, an empty text the interactive shell) with the host environment
// plus `extra`, and waits for it. Returns the RunResult.
uint16_t RunProgram(std::string name, std::string_view argumentText, const process::ExtraEnvironment& extra = {});

// The RunResult of a child that ran or failed to start.
uint16_t RunResultOf(const process::ChildResult& child, bool interpreter);

// The option words that Run removes wherever they stand, and the flags
// they set.
struct RunWords {
  bool quietly = false;
  bool noPrompt = false;
  bool useSecond = false;
  bool swapOut = false;
};
RunWords RemoveRunWords(std::string& text);

struct RunRequest {
  std::string text;
  std::string attributeName = "none";
  script::Position first, second;
  bool quietly = false;
  bool prompt = true;
  bool useSecond = false;
  bool swapOut = false;
};

// Runs the request and records the outcome in DosExitCode and DosErrorCode.
void RunCommandLine(const RunRequest& request);

// Installs the handlers of DOSCommand, OSCommand, Run and ExitToDOS.
void RegisterExternalProgramCommands();

}  // namespace tvx::system
