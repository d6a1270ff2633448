#include "sysfiles/modify_blocks.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "base/text_util.h"
#include "install/file_commands.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/journal.h"
#include "program/machine_profile.h"
#include "program/messages.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/run_hooks.h"
#include "script/run_state.h"
#include "script/script_state.h"
#include "script/static_check.h"
#include "sysfiles/line_buffer.h"
#include "sysfiles/line_operations.h"
#include "ui/boxes.h"
#include "ui/keyboard.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/text_entry.h"
#include "ui/windows.h"

namespace tvx::sysfiles {

namespace {

using base::AsciiUpper;
using script::CurrentLine;
using script::CurrentLineNumber;
using base::EqualsNoCase;
using base::EndsWithNoCase;
using script::g_run;
using base::IsWhite;
using script::ScriptErrorHere;
using program::FormatMessage;
using program::MessageLines;

namespace cmd = script::cmd;

constexpr int kUnknownBodyLine = 10;

// A longer target is cut to this length, not refused.
constexpr size_t kTargetCharacters = 79;
constexpr size_t kPathFieldLength = 53;

// File kinds, the bits of the block mask and of the change record.
enum FileKind : int { kAutoexec = 0, kConfig = 1, kStartup = 2, kWinIni = 3, kOtherText = 4 };

// The three tables are indexed by FileKind 0 to 2 and must keep that order. ModifyTextFile also
// searches its upper-cased target for these names, so they must stay in upper case.
const char* const kSystemFileNames[3] = {"AUTOEXEC.BAT", "CONFIG.SYS", "STARTUP.CMD"};
const char* const kSystemFileStems[3] = {"AUTOEXEC", "CONFIG", "STARTUP"};
const char* const kSystemFileExtensions[3] = {".BAT", ".SYS", ".CMD"};

// Bit f stands for FileKind f. The menu lists, and the path confirmation asks about, just the
// system files whose bit is set.
uint16_t& BlockMask() { return script::g_script.compile.systemFileBlockMask; }

void Pause(uint32_t ms) { clock::DelayMilliseconds(ms); }

// Takes a trailing option word and the blanks before it off the text.
bool TakeOption(std::string& text, std::string_view word) {
  if (!EndsWithNoCase(text, word)) return false;
  // The match guarantees that the text is at least as long as the word, so the subtraction cannot
  // wrap. Dropping the blanks as well leaves the next option at the very end for the following
  // call.
  text.resize(text.size() - word.size());
  while (!text.empty() && IsWhite(text.back())) text.pop_back();
  return true;
}

bool DrivePresent(char letter) {
  const program::DriveEntry* e = program::g_machine.drives.Of(letter);
  return e && e->kind != program::kAbsent;
}

bool FileExists(const std::string& path) {
  // The attributes themselves are not used; a directory of that name counts as existing as well.
  uint8_t attr = 0;
  return dos::GetAttributes(path, attr) == dos::kOk;
}

// ---- Naming the system files ---------------------------------------------

// Asks for the path of system file f until the answer is a full path.
void ConfirmSystemFilePath(int f) {
  std::string path = g_sysFiles.systemFileNames[f];
  for (;;) {
    ui::InputBox(-1, -1, "none", MessageLines(36, {path}), path, int(kPathFieldLength), f == kAutoexec);
    const unsigned char first = path.empty() ? 0 : static_cast<unsigned char>(path[0]);
    if (first < 'A' || !DrivePresent(char(first))) {
      const std::string letter = first ? std::string(1, char(first)) : std::string();
      if (ui::YesNoBox(-1, -1, "attn", MessageLines(13, {letter}))) continue;
    }
    path = base::FoldWhite(path);
    if (!ValidFullPath(path)) {
      ui::PromptBox(FormatMessage(196));
      continue;
    }
    g_sysFiles.systemFileNames[f] = path;
    return;
  }
}

void NameSystemFiles(int choice) {
  // Must come first, since every name built below starts with systemFileDrive.
  SettleBootDrive();
  const bool example = choice == kChoiceExample || g_sysFiles.modifyMode == kModeExample;
  for (int f = 0; f < 3; ++f) {
    // With drive C and f = 1 this gives "C:\CONFIG", then ".SYS", or ".EXM" for an example file.
    std::string name = std::string(1, g_sysFiles.systemFileDrive) + ":\\" + kSystemFileStems[f];
    name += example ? ".EXM" : kSystemFileExtensions[f];
    g_sysFiles.systemFileNames[f] = std::move(name);
  }
  // Example names are never put to the user for confirmation.
  if (!g_sysFiles.sysFileConfirmation || example) return;
  for (int f = 0; f < 3; ++f)
    if (BlockMask() & (1u << f)) ConfirmSystemFilePath(f);
}

// ---- Reading, backing up and writing back ----------------------------------

void Problem(const std::string& text, uint32_t line) { script::ScriptProblem(text, int(line) + 1); }

// Copies the file to its backup name in the same directory, without the
// file line of a copy, and flushes it to the disk. The copy takes the name
// only once complete (an old backup of that name stays until then); true
// when it did. A copy that failed was reported by the copy itself.
bool CopyForBackup(const std::string& source, const std::string& backupName) {
  const std::optional<std::string> full = dos::FullPath(backupName);
  if (!full) return false;
  const size_t cut = full->rfind('\\');
  // A backup that replaces an old one asks nothing: its attributes go (and
  // come back when the copy fails).
  uint8_t oldAttr = 0;
  const bool replacing = dos::GetAttributes(*full, oldAttr) == dos::kOk && oldAttr != 0;
  if (replacing) dos::SetAttributes(*full, 0);
  install::g_fileCommands.copyQuiet = true;
  const bool made = install::CopyPlainFile(source, full->substr(0, cut + 1), full->substr(cut + 1), true);
  install::g_fileCommands.copyQuiet = false;
  if (!made && replacing) dos::SetAttributes(*full, oldAttr);
  return made;
}

enum class ReadOutcome { kRead, kAbsent, kFailed };

// Fills the line buffer from the file, making its backup first (when the
// block keeps one). A file that does not exist gives one record without
// text; a file that exists but cannot be read, or whose backup could not be
// made, is reported and left alone.
ReadOutcome ReadIntoBuffer(const std::string& path, std::string& backupName, uint32_t line) {
  backupName.clear();
  std::string text;
  const dos::Error e = dos::ReadTextFile(path, text);
  if (e != dos::kOk) {
    if (e == dos::kFileNotFound || e == dos::kPathNotFound || e == dos::kInvalidDrive) {
      LineList none;
      none.push_back(LineRecord{std::string(), false});
      g_sysFiles.buffer.Reset(std::move(none));
      return ReadOutcome::kAbsent;
    }
    Problem(FormatMessage(171, {path}), line);
    return ReadOutcome::kFailed;
  }
  if (g_sysFiles.backupFlag) {
    std::string name = ChooseBackupName(path);
    if (!name.empty()) {
      if (!CopyForBackup(path, name)) return ReadOutcome::kFailed;
      backupName = std::move(name);
    }
  }
  LineList lines;
  SplitIntoRecords(text, lines);
  g_sysFiles.buffer.Reset(std::move(lines));
  return ReadOutcome::kRead;
}

// Writes the buffer back in text mode, flushed to the disk. A read-only,
// hidden or system file is written too and keeps its attributes; archive is
// added. The new text takes the file's place only once it is complete: a
// failure leaves the file as it was. True when the file was written.
bool WriteBack(const std::string& path, uint32_t line) {
  uint8_t attr = 0;
  const bool existed = dos::GetAttributes(path, attr) == dos::kOk;
  if (existed && (attr & dos::kAttrDirectory)) {
    Problem(FormatMessage(170), line);
    return false;
  }
  if (!existed) attr = 0;
  if (dos::WriteTextFile(path, JoinRecords(g_sysFiles.buffer.lines), uint8_t(attr | dos::kAttrArchive), true) !=
      dos::kOk) {
    Problem(FormatMessage(170), line);
    return false;
  }
  return true;
}

// ---- The block body ----------------------------------------------------------

struct BodyOperation {
  std::string_view keyword;
  void (*run)(std::string_view argument);
};

// The first keyword that begins the line wins. No keyword here is the beginning of another; if one
// is added that is, the longer must stand first.
constexpr BodyOperation kOperations[] = {
    {"AddOrChangeLineWith", AddOrChangeLineWith}, {"AddPathComponent", AddPathComponent},
    {"InsertAtLine", InsertAtLine},               {"DeleteLine", DeleteLine},
    {"SetBuffersToAtLeast", SetBuffersToAtLeast}, {"SetFilesToAtLeast", SetFilesToAtLeast},
    {"InSection", InSection},                     {"Replace", Replace},
};

// The operation a body line names by its first characters (any case);
// none is script error 10.
const BodyOperation& BodyOperationOf(std::string_view text) {
  for (const BodyOperation& o : kOperations)
    if (base::StartsWithNoCase(text, o.keyword)) return o;
  ScriptErrorHere(kUnknownBodyLine);
}

// Runs every body line behind the opener up to the closer, which becomes
// the current line.
void RunBody(script::CommandId closer) {
  script::ScriptLine* line = CurrentLine->next;
  for (; line && line->commandId != closer; line = line->next) {
    CurrentLine = line;
    CurrentLineNumber = line->lineNumber;
    const std::string_view text = base::SkipWhite(line->Text());
    if (text.empty()) continue;
    if (g_run.traceMode && script::g_runHooks.showTrace) script::g_runHooks.showTrace(line->Text());
    const BodyOperation& op = BodyOperationOf(text);
    op.run(text.substr(op.keyword.size()));
  }
  if (line) {
    CurrentLine = line;
    CurrentLineNumber = line->lineNumber;
  }
}

// Reads the file, runs the body against it and writes it back, with the
// notices of a block that is not quiet.
void RunModifyBlock(const std::string& pathGiven, script::CommandId closer, FileKind kind) {
  const std::string path = pathGiven;
  const uint32_t openerLine = CurrentLineNumber;
  const bool quiet = g_sysFiles.quietlyFlag;
  const ui::AttributeWord popup = ui::g_settings.popupAttr;

  if (!quiet) ui::NoticeBox(true);
  Pause(1000);
  if (!quiet) ui::NoticeBox(false);

  std::string backupName;
  if (ReadIntoBuffer(path, backupName, openerLine) == ReadOutcome::kFailed) {
    script::SkipToCloser(closer);
    return;
  }
  if (!quiet) {
    program::LineList notice = MessageLines(92);
    notice.push_back(path);
    ui::ShowLines(10, -1, notice, popup);
  }

  RunBody(closer);

  // The change is recorded for the block's own file, once it is written.
  // A system file counts only when it was changed in place (not written as
  // an example file). The journal and the closing lines name the file with
  // its backup.
  journal::NoteSystemFile(path, backupName);
  if (WriteBack(path, openerLine) && g_sysFiles.buffer.textChanged) {
    if (kind <= kStartup) {
      if (g_sysFiles.modifyChosen) g_run.systemFilesChanged |= uint16_t(1u << kind);
    } else if (kind == kWinIni) {
      g_run.systemFilesChanged |= uint16_t(1u << kWinIni);
    } else {
      g_run.textFileChanged = true;
    }
  }
  g_sysFiles.buffer.Release();

  if (quiet) return;
  Pause(2000);
  if (!backupName.empty()) {
    ui::CloseWindow();
    ui::ShowLines(-1, -1, MessageLines(96, {path, backupName}), popup);
    ui::ReadKeyCode();
    ui::CloseWindow();
  } else {
    Pause(1000);
    ui::CloseWindow();
  }
}

// The checks before the run use a state of their own and put the state of
// the system-file commands back when they are done.
struct KeptState {
  SysFileState kept = std::exchange(g_sysFiles, SysFileState{});
  ~KeptState() { g_sysFiles = std::move(kept); }
};

// The check of a body line: the operation it names, run on a buffer of one
// empty line in place of the file, so that its own argument checks decide
// (a section header, the one error that depends on the file's lines,
// cannot occur there).
void CheckBodyLine() {
  const std::string_view text = base::SkipWhite(CurrentLine->Text());
  if (text.empty()) return;
  const BodyOperation& op = BodyOperationOf(text);
  KeptState own;
  LineList one;
  SplitIntoRecords("", one);
  g_sysFiles.buffer.Reset(std::move(one));
  op.run(text.substr(op.keyword.size()));
}

// ---- Commands ------------------------------------------------------------------

void ModifySystemFileBlock(int f, script::CommandId closer) {
  // Shifting by f requires the progress bits of the three system files to lie next to each other,
  // in FileKind order.
  const uint8_t progress = uint8_t(script::progress::kModifySystemFile << f);
  g_run.progressFlags |= progress;
  ParseBlockOptions(CurrentLine->Text());
  if (DecideSystemFiles() == kChoiceBypass) {
    script::SkipToCloser(closer);
    g_run.progressFlags &= uint8_t(~progress);
    return;
  }
  BlockMask() |= uint16_t(1u << f);
  RunModifyBlock(g_sysFiles.systemFileNames[f], closer, FileKind(f));
  BlockMask() &= uint16_t(~(1u << f));
  g_run.progressFlags &= uint8_t(~progress);
}

void ModifyAutoexecBat() { ModifySystemFileBlock(kAutoexec, cmd::EndModifyAutoexecBat); }
void ModifyConfigSys() { ModifySystemFileBlock(kConfig, cmd::EndModifyConfigSys); }
void ModifyStartupCmd() { ModifySystemFileBlock(kStartup, cmd::EndModifyStartupCmd); }

// The file a ModifyTextFile line names: the first word behind the command
// word once the options are taken off, expanded again, upper case, runs of
// backslashes folded, at most 79 characters (script error 163 without one).
std::string TextFileTarget() {
  const std::string rest = ParseBlockOptions(CurrentLine->Text());
  std::string_view behind = base::SkipWhite(rest);
  behind = base::SkipWhite(behind.substr(base::FirstWord(behind).size()));
  std::string target = script::FoldBackslashes(base::FirstWord(behind));
  if (target.empty()) ScriptErrorHere(script::kErrMissingArgument);
  target = script::FoldBackslashes(base::AsciiUpperText(script::ExpandText(target)));
  if (target.size() > kTargetCharacters) target.resize(kTargetCharacters);
  return target;
}

void CheckModifyTextFile() {
  KeptState own;
  TextFileTarget();
}

void ModifyTextFile() {
  g_run.progressFlags |= script::progress::kModifyTextFile;
  const std::string target = TextFileTarget();
  g_sysFiles.textFileTarget = target;

  int system = -1;
  for (int f = 0; f < 3 && system < 0; ++f)
    if (target.find(kSystemFileNames[f]) != std::string::npos) system = f;

  if (system >= 0) {
    // Handled as that system file's block, on the file the decision names.
    BlockMask() |= uint16_t(1u << system);
    g_sysFiles.choiceMade = false;
    if (DecideSystemFiles() == kChoiceBypass) script::SkipToCloser(cmd::EndModifyTextFile);
    else RunModifyBlock(g_sysFiles.systemFileNames[system], cmd::EndModifyTextFile, FileKind(system));
    BlockMask() &= uint16_t(~(1u << system));
  } else {
    const FileKind kind = target.find("WIN.INI") != std::string::npos ? kWinIni : kOtherText;
    BlockMask() |= uint16_t(1u << kind);
    RunModifyBlock(target, cmd::EndModifyTextFile, kind);
  }
  g_run.progressFlags &= uint8_t(~script::progress::kModifyTextFile);
}

void SetModifyModeTo() {
  static constexpr ModifyModeValue kModes[] = {kModeUndecided, kModeExample, kModeModify};
  g_sysFiles.modifyMode =
      kModes[script::OneOfWords(script::Argument(1), {"UNDECIDED", "EXAMPLE", "MODIFY"}, script::kErrInvalidValue)];
}

void SetBackupModeTo() {
  static constexpr BackupModeValue kModes[] = {kBackupSequential, kBackupBak};
  g_sysFiles.backupMode =
      kModes[script::OneOfWords(script::RequiredExpanded(), {"sequential", "bak"}, script::kErrInvalidValue)];
}

// Also silences the boot drive question in SettleBootDrive.
void NoSysFileConfirmation() { g_sysFiles.sysFileConfirmation = false; }

void CheckSetModifyModeTo() {
  KeptState own;
  SetModifyModeTo();
}

void CheckSetBackupModeTo() {
  KeptState own;
  SetBackupModeTo();
}

}  // namespace

// ---- Shared pieces ---------------------------------------------------------------

std::string ParseBlockOptions(std::string_view text) {
  // noInquiryFlag is not reset here, so it carries over to later calls.
  g_sysFiles.quietlyFlag = false;
  g_sysFiles.includeDisabledFlag = false;
  g_sysFiles.backupFlag = true;
  std::string t = script::ExpandText(text);
  // Repeats until a pass removes nothing, which allows the options in any order. For "X Quietly
  // NoBackup" the first pass takes NoBackup, the second Quietly, and the third ends the loop.
  for (bool removed = true; removed;) {
    removed = false;
    if (TakeOption(t, "Quietly")) removed = g_sysFiles.quietlyFlag = true;
    if (TakeOption(t, "NoBackup")) {
      g_sysFiles.backupFlag = false;
      removed = true;
    }
    if (TakeOption(t, "NoInquiry")) removed = g_sysFiles.noInquiryFlag = true;
    if (TakeOption(t, "IncludeDisabled")) removed = g_sysFiles.includeDisabledFlag = true;
  }
  return t;
}

void SettleBootDrive() {
  // The drive is settled once; later calls keep the letter.
  if (!g_sysFiles.bootDrivePending) return;
  char letter = g_run.bootDrive ? g_run.bootDrive : 'C';
  if (g_sysFiles.sysFileConfirmation) {
    std::string value(1, letter);
    ui::InputBox(-1, -1, "none", MessageLines(38), value, 1, true);
    // An empty or blank answer keeps the suggested letter.
    if (!value.empty() && !IsWhite(value[0])) letter = value[0];
  }
  g_sysFiles.bootDrivePending = false;
  g_sysFiles.systemFileDrive = AsciiUpper(letter);
}

int DecideSystemFiles() {
  SysFileState& s = g_sysFiles;
  // NoInquiry comes before an earlier answer and before example mode: the real files on the boot
  // drive are modified and nothing is asked.
  if (s.noInquiryFlag) {
    const char boot = g_run.bootDrive ? g_run.bootDrive : 'C';
    for (int f = 0; f < 3; ++f) s.systemFileNames[f] = std::string(1, boot) + ":\\" + kSystemFileNames[f];
    s.systemFileChoice = kChoiceModify;
    s.modifyChosen = true;
    s.choiceMade = true;
    return kChoiceModify;
  }
  // One menu answer serves the later blocks too, with the file names already built.
  if (s.choiceMade) return s.systemFileChoice;
  if (s.modifyMode == kModeUndecided) {
    const auto listed = [](int f) -> std::string {
      return (BlockMask() & (1u << f)) ? kSystemFileNames[f] : " ";
    };
    const std::string a = listed(0), b = listed(1), c = listed(2);
    ui::ShowLines(2, -1, MessageLines(101, {a, b, c}), ui::g_settings.popupAttr);
    const int item = ui::RunMenu(19, -1, "none", MessageLines(211), 1);
    // Menu items count from 1: item 1 gives 0 (modify), 2 gives 1 (example), 3 gives 2 (bypass).
    s.systemFileChoice = uint8_t(item - 1);
    ui::CloseWindow();
    s.choiceMade = true;
  } else {
    // choiceMade stays unset here, so a later SetModifyModeTo still takes effect.
    s.systemFileChoice = s.modifyMode == kModeExample ? kChoiceExample : kChoiceModify;
  }
  if (s.systemFileChoice != kChoiceBypass) NameSystemFiles(s.systemFileChoice);
  s.modifyChosen = s.systemFileChoice == kChoiceModify;
  return s.systemFileChoice;
}

bool ValidFullPath(std::string_view path) {
  if (path.size() < 4 || !base::IsAsciiLetter(path[0]) || path[1] != ':' || path[2] != '\\') return false;
  constexpr std::string_view kForbidden = "*+=[]\":;?/,<>| ";
  size_t i = 3;
  while (i < path.size()) {
    const size_t slash = path.find('\\', i);
    const size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view part = path.substr(i, end - i);
    if (part.empty() || part.size() > 12 || part.front() == '.') return false;
    if (part.find_first_of(kForbidden) != std::string_view::npos) return false;
    const size_t dot = part.find('.');
    if (dot == std::string_view::npos) {
      if (part.size() > 8) return false;
    } else if (dot > 8 || part.size() - dot - 1 > 3 || part.find('.', dot + 1) != std::string_view::npos) {
      return false;
    }
    if (slash == std::string_view::npos) break;
    i = slash + 1;   // a final backslash ends the loop here
  }
  return true;
}

std::string ChooseBackupName(std::string_view path) {
  const size_t cut = path.find_last_of("\\:");
  const size_t nameStart = cut == std::string_view::npos ? 0 : cut + 1;
  const size_t dot = path.find('.', nameStart);
  const std::string stem(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
  if (g_sysFiles.backupMode == kBackupBak) {
    const std::string name = stem + ".BAK";
    // Backing a file up onto itself would delete it. The old backup of
    // that name goes only when the new one is complete.
    if (EqualsNoCase(name, path)) return std::string();
    return name;
  }
  for (int n = 1; n <= 99; ++n) {
    char extension[8];
    std::snprintf(extension, sizeof extension, ".%02d", n);
    std::string name = stem + extension;
    if (EqualsNoCase(name, path)) continue;
    if (!FileExists(name)) return name;
  }
  return std::string();
}

void RegisterSysFileCommands() {
  script::SetHandler(cmd::ModifyAutoexecBat, ModifyAutoexecBat);
  script::SetHandler(cmd::ModifyConfigSys, ModifyConfigSys);
  script::SetHandler(cmd::ModifyStartupCmd, ModifyStartupCmd);
  script::SetHandler(cmd::ModifyTextFile, ModifyTextFile);
  script::SetHandler(cmd::SetModifyModeTo, SetModifyModeTo);
  script::SetHandler(cmd::SetBackupModeTo, SetBackupModeTo);
  script::SetHandler(cmd::NoSysFileConfirmation, NoSysFileConfirmation);
  for (const script::CommandId opener : {cmd::ModifyAutoexecBat, cmd::ModifyConfigSys, cmd::ModifyStartupCmd,
                                         cmd::ModifyTextFile})
    script::SetBodyLineCheck(opener, CheckBodyLine);
  script::SetArgumentCheck(cmd::ModifyTextFile, CheckModifyTextFile);
  script::SetArgumentCheck(cmd::SetModifyModeTo, CheckSetModifyModeTo);
  script::SetArgumentCheck(cmd::SetBackupModeTo, CheckSetBackupModeTo);
}

}  // namespace tvx::sysfiles
