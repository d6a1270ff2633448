#include "script/keywords.h"

#include "base/text_util.h"

namespace tvx::script {

// The cmd values fix the order. An opener and its closer share a letter, as G for
// ModifyAutoexecBat (59) and g for EndModifyAutoexecBat (33), while If and EndIf carry a space. No
// entry may lack this first character, since the lookups pass over it unread.
constexpr const char* const kKeywordTable[kKeywordCount + 1] = {
    " .C", " .L", " .R", " .T",
    "AAppendFile", " Beep", " BrowseFile", " ChangeDirectoryTo", " ClearScreen",
    " CloseCopyWindow", "BCopyFiles", " CreateDirectoryIfNecessary", " CreateFile",
    " DecrementNumber", "CDefineVariables", " Delay", " DeleteDirectory",
    "DDeleteFiles", " DetermineInstallationDirectory", " DetermineInstallationDrive",
    "EDialog", " DirectoryInquiry", " Do", " DOSCommand", " Else",
    "aEndAppendFile", "bEndCopyFiles", "cEndDefineVariables", "dEndDeleteFiles",
    "eEndDialog", " EndIf", " EndInCase", "fEndGetMenuChoice",
    "gEndModifyAutoexecBat", "hEndModifyConfigSys", "iEndModifyStartupCmd",
    "jEndModifyTextFile", "kEndQueFiles", " EndProcedure", "lEndRejectActiveDevices",
    " EndScript", "mEndSetSupportInformation", "nEndTextBox", "oEndUnQueFiles",
    " ExamineTextFile", " Exit", " ExitToDOS", " ForceError", " ForgetTextFile",
    "FGetMenuChoice", " GetQuedFiles", " GoTo", " GoToXY", " If", " InCase",
    " IncrementString", " IncrementNumber", " LetButton", " MainMemory",
    "GModifyAutoexecBat", "HModifyConfigSys", "IModifyStartupCmd", "JModifyTextFile",
    " NoSysFileConfirmation", " OpenCopyWindow", " OSCommand", " PopUp",
    " PressAnyKey", " Procedure", " QueAllFiles", "KQueFiles", " QueFileGroup",
    "LRejectActiveDevices", " RenameFile", " Run", " SetAllowExit",
    " SetAttentionAttrTo", " SetBackgroundCharTo", " SetBackupModeTo",
    " SetBetaTestMode", " SetBottomLineTo", " SetBottomLineAttrTo", " SetCheckMarks",
    " SetClearScreenOnExit", " SetCreateDirectorySignal", " SetCompletionStatusTo",
    " SetCurrentMediaTo", " SetDirectVideo", " SetExitMessageTo", " SetFileAttrTo",
    " SetPopupAttrTo", " SetMainBorderTo", " SetModifyModeTo", " SetMonoMenuAttrTo",
    " SetPopupBorderTo", " SetReadOnlyInquiry", " SetReplacementInquiry",
    " SetScreenAttrTo", " SetShadowAttrTo", " SetShadows", " SetSound",
    "MSetSupportInformation", " SetTopLineAttrTo", " SetTopLineTo",
    " SetTraceMode", " SoLong", "NTextBox", " UnQueAllFiles",
    " UnQueFileGroup", "OUnQueFiles", " VerifyCorrectMedia",
    " [AdditionalSpaceRequired]", " [BootDrive]",
    " [COMMANDLINE0]", " [COMMANDLINE1]", " [COMMANDLINE2]", " [COMMANDLINE3]",
    " [COMMANDLINE4]", " [COMMANDLINE5]", " [COMMANDLINE6]", " [COMMANDLINE7]",
    " [COMMANDLINE8]", " [COMMANDLINE9]",
    " [InstallationDirectory]", " [TARVENIXExitCode]", " [InstallFromDirectory]",
    " [InstallFromDrive]", " [POINT", " [WindowsDirectory]",
    nullptr,
};

namespace {

constexpr bool Is(CommandId id, std::string_view entry) {
  return std::string_view(kKeywordTable[id]) == entry;
}

// The named constants and the table must agree entry for entry.
static_assert(Is(cmd::DotT, " .T"));
// An entry added or dropped shifts those behind it and fails the next check. Two entries swapped
// between checks, such as Beep (5) and BrowseFile (6), still pass, so their order has to be
// compared with the enum by hand.
static_assert(Is(cmd::AppendFile, "AAppendFile"));
static_assert(Is(cmd::Do, " Do"));
static_assert(Is(cmd::EndGetMenuChoice, "fEndGetMenuChoice"));
static_assert(Is(cmd::EndScript, " EndScript"));
static_assert(Is(cmd::If, " If"));
static_assert(Is(cmd::Procedure, " Procedure"));
static_assert(Is(cmd::SetBottomLineTo, " SetBottomLineTo"));
static_assert(Is(cmd::SetDirectVideo, " SetDirectVideo"));
static_assert(Is(cmd::TextBox, "NTextBox"));
static_assert(Is(cmd::VerifyCorrectMedia, " VerifyCorrectMedia"));
// The ids run on from CommandLine0 (113) with the digit, so [COMMANDLINE3] is 116; ending at 122
// leaves room for exactly ten.
static_assert(Is(cmd::CommandLine9, " [COMMANDLINE9]"));
static_assert(Is(cmd::Point, " [POINT"));
static_assert(Is(cmd::WindowsDirectory, " [WindowsDirectory]"));

}  // namespace

std::string_view KeywordName(CommandId id) {
  // Entry 129 is null and must not reach the string_view constructor.
  if (id >= kKeywordCount) return {};
  return std::string_view(kKeywordTable[id] + 1);
}

char KeywordBlockClass(CommandId id) { return id < kKeywordCount ? kKeywordTable[id][0] : ' '; }

CommandId FindKeyword(std::string_view name) {
  for (CommandId id = 0; id < kKeywordCount; ++id)
    if (name == kKeywordTable[id] + 1) return id;
  // This value, 129, is also cmd::AssignmentLine, so a caller must test for a failed lookup before
  // using the result as a CommandId.
  return kKeywordCount;
}

CommandId FindKeywordNoCase(std::string_view word) {
  if (word.empty()) return kKeywordCount;
  const char first = base::AsciiUpper(word[0]);
  for (CommandId id = 0; id < kKeywordCount; ++id) {
    const char* name = kKeywordTable[id] + 1;
    if (base::AsciiUpper(name[0]) == first && base::EqualsNoCase(word, name)) return id;
  }
  return kKeywordCount;
}

}  // namespace tvx::script
