// The state of a running script: the line being executed and its argument
// offsets, the choice and If tables with the call stack that saves them, the
// run flags, the system variables that no other subsystem keeps, and the
// figures that the commands of other subsystems set and that the normal end,
// the error reports, the value names and the conditions read. One instance,
// g_run, lives for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "script/script_line.h"

namespace tvx::script {

// The offset that marks an absent argument.
inline constexpr uint16_t kNoArgument = 12345;
inline constexpr int kCallDepthLimit = 50;

// CompletionStatus values (SetCompletionStatusTo).
enum : uint8_t { kDontCare = 0, kUnfinished = 1, kFinished = 2 };

// A 256-flag table saved as a bit set of 32 bytes.
using FlagBits = std::array<uint8_t, 32>;

struct CallStack {
  int depth = 0;                                            // 0 … 50
  std::array<ScriptLine*, kCallDepthLimit> returnLine{};    // the Do line (or the line a button interrupted)
  std::array<FlagBits, kCallDepthLimit> savedIfStates{};    // IfStateTable of each level
  std::array<FlagBits, kCallDepthLimit> savedChoices{};     // ChoiceTable of each level
  bool inProcedureCall = false;
};

// Where the GoTo labels and Procedure names of the script lead. Built at the
// first jump (or call) of a run in one pass over the lines, so that a jump
// or a call costs a look-up instead of a search of the whole script.
struct JumpIndex {
  bool labelsBuilt = false;
  std::unordered_map<std::string, ScriptLine*> labels;   // upper-case label -> its first line
  struct Procedure {
    ScriptLine* line = nullptr;
    uint32_t order = 0;                                  // position among the Procedure lines
  };
  bool proceduresBuilt = false;
  std::unordered_map<std::string, Procedure> procedures; // upper-case name -> first definition
  ScriptLine* nameless = nullptr;                        // the first Procedure line without a name
  uint32_t namelessOrder = 0;
};

// The bits of RunState::progressFlags, one per long command, that the
// …INPROGRESS conditions test.
namespace progress {
constexpr uint8_t kCopyFiles = 0x01;
constexpr uint8_t kGetQuedFiles = 0x02;
constexpr uint8_t kDriveChoice = 0x04;
constexpr uint8_t kDirectoryChoice = 0x08;
constexpr uint8_t kModifyTextFile = 0x10;
// ModifyAutoexecBat, ModifyConfigSys and ModifyStartupCmd: 0x20 << file.
constexpr uint8_t kModifySystemFile = 0x20;
}  // namespace progress

struct RunState {
  // The line being executed.
  ScriptLine* currentLine = nullptr;
  uint32_t currentLineNumber = 0;                           // 0-based; messages show it plus 1
  uint16_t argumentOffsets[kArgumentSlots] = {kNoArgument, kNoArgument, kNoArgument, kNoArgument,
                                              kNoArgument, kNoArgument, kNoArgument, kNoArgument,
                                              kNoArgument, kNoArgument};

  // Menu choices by code (set by GetMenuChoice) and If states by IfLevel;
  // 1 set, 0 clear. All clear when the run starts.
  std::array<uint8_t, 256> choiceTable{};
  std::array<uint8_t, 256> ifStateTable{};
  CallStack callStack;
  JumpIndex jumps;                       // cleared when the run starts

  // Run flags.
  bool running = false;                  // the interpreter has started its run
  bool traceMode = false;
  bool soundOn = false;
  bool positionWordsAllowed = false;     // CENTER / WHERENOW in a position argument

  // Set by the commands of other subsystems; read by NormalEnd, ScriptError,
  // the value names and the conditions.
  uint8_t completionStatus = kDontCare;  // SetCompletionStatusTo
  uint32_t pendingFileCount = 0;         // files queued and not yet installed (the file queue)
  uint32_t queueSize = 0;                // QUESIZE: bytes the queued files need (the file queue)
  uint16_t systemFilesChanged = 0;       // bits of the system files a Modify block changed
  bool textFileChanged = false;          // a ModifyTextFile block changed its file
  uint8_t progressFlags = 0;             // the in-progress bits of the long commands (progress::)
  uint16_t dosExitCode = 0;              // exit code of the last external program
  uint16_t dosErrorCode = 0;             // failure code of the last program run

  // System variables kept here (the others live in the start state: the
  // command-line slots, [InstallFromDirectory], [InstallFromDrive],
  // [TARVENIXDIRECTORY] and the exit code).
  int32_t additionalSpaceRequired = 0;   // [AdditionalSpaceRequired]
  char bootDrive = 0;                    // [BootDrive], upper case; 0 when unknown
  std::string installationDirectory;     // [InstallationDirectory], at most 79 characters
  char installationDrive = 0;            // INSTALLATIONDRIVE, upper case; 0 while none is chosen
  std::string windowsDirectory;          // [WindowsDirectory], at most 79 characters
};

extern RunState g_run;

// The run state as at start.
void ResetRunState();
// The ChoiceTable and IfStateTable as bit sets and back, for the call stack.
FlagBits PackFlags(const std::array<uint8_t, 256>& table);
void UnpackFlags(const FlagBits& bits, std::array<uint8_t, 256>& table);

}  // namespace tvx::script
