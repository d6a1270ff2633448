// The program-wide state of start-up: the command line, the program's path,
// the exit codes and the exit flags, the trailer found in the program file.
// Every subsystem reads it (FatalExitCode, the command-line slots, the
// program directory); start-up fills it in.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tvx::program {

inline constexpr size_t kCommandLineSlots = 10;
inline constexpr size_t kSlotCharacters = 254;

struct StartState {
  // Command line and program file.
  std::string programPath;                 // DOS path of the program file
  std::string programBaseName;             // upper case, at most 79 characters
  std::array<std::string, kCommandLineSlots> commandLineSlots;  // [COMMANDLINE0] … [COMMANDLINE9]
  std::string scriptNameArgument;          // last plain word of the command line
  bool driveReportMode = false;            // -q
  bool versionOnly = false;                // -v
  bool forcedMonochrome = false;           // -m
  bool installDriveForced = false;         // ON DRIVE x with a letter
  char forcedInstallDrive = 0;             // upper case
  bool badDriveLetterSeen = false;         // ON DRIVE x with something else
  char badDriveLetter = 0;

  // Exit codes and the flags the exit cleanup reads.
  uint8_t scriptExitCode = 31;
  bool exitCodeSet = false;
  bool outOfMemory = false;
  bool windowOverflow = false;
  bool screenTaken = false;
  bool clearScreenOnExit = false;
  std::string exitMessage;
  bool cleanupRegistered = false;

  // The payload blocks of the program file.
  std::string programDirectory;            // ends with a backslash; [InstallFromDirectory] at start
  std::string tarvenixDirectory;           // unchanged copy: [TARVENIXDIRECTORY]
  char installFromDrive = 0;               // initial [InstallFromDrive]
  bool trailerMissing = false;             // no trailer: the bare runtime, or a damaged file
  bool fileLibraryInProgram = false;
  bool scriptInProgram = false;
  uint32_t moduleOffset = 0;
  std::string moduleName;                  // the 14 characters of the module record
  uint32_t scriptOffset = 0;
  uint32_t mapTailOffset = 0;
  uint32_t libraryOffset = 0;
  uint32_t mapOffset = 0;
  uint32_t markerPosition = 0;             // file position of the marker's length byte
  uint32_t scriptTextLength = 0;           // bytes of script text read (0 when none)
};

extern StartState g_start;

void ResetStartState();

// The code a fatal stop ends with: the script's own exit code once it has
// assigned [TARVENIXExitCode], else the given default (255 for most stops,
// 31 for script errors, 13 … 17 for compile errors, 1 without script).
int FatalExitCode(int defaultCode = 255);

// Ends the program with FatalExitCode(defaultCode).
[[noreturn]] void FatalStop(int defaultCode = 255);

}  // namespace tvx::program
