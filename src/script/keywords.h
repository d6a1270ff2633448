// The keyword table of the script language and the CommandId values.
//
// A line's CommandId is the index of its keyword in the table; the special
// values above the table mark assignments, block body lines, bare choice
// labels and lines that were not compiled. The dispatch table of the
// interpreter is indexed by these values, so they never change.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvx::script {

using CommandId = uint16_t;

namespace cmd {
enum : CommandId {
  DotC = 0, DotL = 1, DotR = 2, DotT = 3,
  AppendFile = 4, Beep = 5, BrowseFile = 6, ChangeDirectoryTo = 7, ClearScreen = 8,
  CloseCopyWindow = 9, CopyFiles = 10, CreateDirectoryIfNecessary = 11, CreateFile = 12,
  DecrementNumber = 13, DefineVariables = 14, Delay = 15, DeleteDirectory = 16,
  DeleteFiles = 17, DetermineInstallationDirectory = 18, DetermineInstallationDrive = 19,
  Dialog = 20, DirectoryInquiry = 21, Do = 22, DOSCommand = 23, Else = 24,
  EndAppendFile = 25, EndCopyFiles = 26, EndDefineVariables = 27, EndDeleteFiles = 28,
  EndDialog = 29, EndIf = 30, EndInCase = 31, EndGetMenuChoice = 32,
  EndModifyAutoexecBat = 33, EndModifyConfigSys = 34, EndModifyStartupCmd = 35,
  EndModifyTextFile = 36, EndQueFiles = 37, EndProcedure = 38, EndRejectActiveDevices = 39,
  EndScript = 40, EndSetSupportInformation = 41, EndTextBox = 42, EndUnQueFiles = 43,
  ExamineTextFile = 44, Exit = 45, ExitToDOS = 46, ForceError = 47, ForgetTextFile = 48,
  GetMenuChoice = 49, GetQuedFiles = 50, GoTo = 51, GoToXY = 52, If = 53, InCase = 54,
  IncrementString = 55, IncrementNumber = 56, LetButton = 57, MainMemory = 58,
  ModifyAutoexecBat = 59, ModifyConfigSys = 60, ModifyStartupCmd = 61, ModifyTextFile = 62,
  NoSysFileConfirmation = 63, OpenCopyWindow = 64, OSCommand = 65, PopUp = 66,
  PressAnyKey = 67, Procedure = 68, QueAllFiles = 69, QueFiles = 70, QueFileGroup = 71,
  RejectActiveDevices = 72, RenameFile = 73, Run = 74, SetAllowExit = 75,
  SetAttentionAttrTo = 76, SetBackgroundCharTo = 77, SetBackupModeTo = 78,
  SetBetaTestMode = 79, SetBottomLineTo = 80, SetBottomLineAttrTo = 81, SetCheckMarks = 82,
  SetClearScreenOnExit = 83, SetCreateDirectorySignal = 84, SetCompletionStatusTo = 85,
  SetCurrentMediaTo = 86, SetDirectVideo = 87, SetExitMessageTo = 88, SetFileAttrTo = 89,
  SetPopupAttrTo = 90, SetMainBorderTo = 91, SetModifyModeTo = 92, SetMonoMenuAttrTo = 93,
  SetPopupBorderTo = 94, SetReadOnlyInquiry = 95, SetReplacementInquiry = 96,
  SetScreenAttrTo = 97, SetShadowAttrTo = 98, SetShadows = 99, SetSound = 100,
  SetSupportInformation = 101, SetTopLineAttrTo = 102, SetTopLineTo = 103,
  SetTraceMode = 104, SoLong = 105, TextBox = 106, UnQueAllFiles = 107,
  UnQueFileGroup = 108, UnQueFiles = 109, VerifyCorrectMedia = 110,
  // System variables (assignment lines) and the "[POINT" label.
  AdditionalSpaceRequired = 111, BootDrive = 112,
  CommandLine0 = 113, CommandLine9 = 122,
  InstallationDirectory = 123, TarvenixExitCode = 124, InstallFromDirectory = 125,
  InstallFromDrive = 126, Point = 127, WindowsDirectory = 128,
  // Values that are not table entries.
  AssignmentLine = 129,  // user-variable assignment: no keyword, no open block, holds ":="
  BlockBodyLine = 253,   // inside an open block; the block command reads it itself
  BlankLine = 254,       // an InCase choice label with nothing behind it
  NotCompiled = 255,     // empty lines, ":" labels, lines after EndScript; unrecognized
};
}  // namespace cmd

// Number of keywords in the table (CommandId 0 … 128). A failed lookup
// returns this value.
inline constexpr CommandId kKeywordCount = 129;

// The table entries: the first character is the block class (an upper-case
// letter opens a block of that class, the same letter in lower case closes
// it, a space is neither), the rest is the keyword as scripts spell it. The
// entry behind the last keyword is null.
extern const char* const kKeywordTable[kKeywordCount + 1];

// The keyword of a CommandId without its class character ("" for other values).
std::string_view KeywordName(CommandId id);
// Its block class character (' ' for other values).
char KeywordBlockClass(CommandId id);

// Looks a keyword up by its exact spelling; kKeywordCount when not found.
CommandId FindKeyword(std::string_view name);
// Looks a keyword up without regard to case, in table order; kKeywordCount
// when not found.
CommandId FindKeywordNoCase(std::string_view word);

}  // namespace tvx::script
