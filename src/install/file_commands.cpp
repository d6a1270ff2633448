#include "install/file_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "base/exit.h"
#include "base/text_util.h"
#include "install/install_location.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "program/machine_profile.h"
#include "program/messages.h"
#include "program/start_state.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/run_state.h"
#include "script/static_check.h"
#include "system/conditions.h"
#include "system/inquiries.h"
#include "ui/attributes.h"
#include "ui/boxes.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/windows.h"

namespace tvx::install {

// Both flags start off, so CopyPlainFile writes its file lines until a CopyFiles with "quietly"
// has run.
FileCommandState g_fileCommands;

namespace {

using script::CurrentLine;
using script::kErrInvalidValue;
using script::kErrUnusableArgument;
using script::ScriptErrorHere;

// Messages.
constexpr int kDriveNotPresent = 12;
constexpr int kStopInstalling = 40;
constexpr int kReplaceReadOnly = 81;
constexpr int kDeleteRootFiles = 82;
constexpr int kDeletingFrom = 84;
constexpr int kInvalidSource = 85;
constexpr int kInvalidDestination = 86;
constexpr int kFileNotAvailable = 134;
constexpr int kUnableToCreate = 146;
constexpr int kDiskFull = 156;
constexpr int kWritingFile = 170;
constexpr int kReadingFile = 171;
constexpr int kRenamingFile = 172;
constexpr int kCheckingDirectory = 175;
constexpr int kOpeningFile = 180;
constexpr int kDirectoryHasFiles = 189;
constexpr int kDeleteReadOnly = 212;
constexpr int kCopyingFrom = 215;

// Also the amount copied between two looks at the keyboard: CopyPlainFile polls once per block, so
// a larger buffer makes stopping slower.
constexpr size_t kCopyBufferBytes = 4096;
constexpr uint32_t kAppendFileLimit = 65536;   // an existing file this large cannot be appended to
// Compared with the length of the line as it stands in the script, before expansion: 499
// characters pass, 500 are script error 199.
constexpr size_t kAppendLineLimit = 500;
// The end mark of DOS text files. AppendFile drops it and what follows, because text appended
// behind it would be ignored by programs that stop there.
constexpr char kCtrlZ = 0x1A;

std::string TrimRight(std::string_view text) { return std::string(base::TrimWhiteEnd(text)); }

// Argument k expanded, without trailing white space; empty when absent.
std::string ExpandedArgument(int k) {
  // Trimming comes after the expansion, so blanks that an expanded value brings in at the end are
  // removed as well.
  return script::HasArgument(k) ? TrimRight(script::ExpandText(script::Argument(k))) : std::string();
}

// Removes a final word "quietly" (any case) and the blanks before it.
bool CutQuietly(std::string& text) {
  constexpr std::string_view kWord = "quietly";
  text = TrimRight(text);
  if (text.size() < kWord.size()) return false;
  const size_t at = text.size() - kWord.size();
  if (!base::EqualsNoCase(std::string_view(text).substr(at), kWord)) return false;
  if (at > 0 && !base::IsWhite(text[at - 1])) return false;
  text = TrimRight(text.substr(0, at));
  return true;
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && base::IsAsciiLetter(path[0]);
}

// The drive a path names, or the current drive.
char DriveOf(std::string_view path) { return HasDrive(path) ? base::AsciiUpper(path[0]) : dos::CurrentDrive(); }

bool DrivePresent(char letter) {
  const program::DriveEntry* e = program::g_machine.drives.Of(letter);
  return e && e->kind != program::kAbsent;
}

// The name part of a path: behind its last backslash, or behind "X:".
std::string_view NamePart(std::string_view path) {
  const size_t slash = path.find_last_of('\\');
  if (slash != std::string_view::npos) return path.substr(slash + 1);
  return HasDrive(path) ? path.substr(2) : path;
}

// The body of the block the current line opens. The run goes on after the
// closer however the command ends; until then the command's own line stays
// current, so that its problems name that line.
class Block {
 public:
  // Must be built while the command's own line is current, since it starts at the line after it.
  // Without a closer it takes the lines to the end of the script, and the destructor then leaves
  // the current line where it is.
  explicit Block(script::CommandId closerId) {
    const script::ScriptLine* l = CurrentLine->next;
    for (; l && l->commandId != closerId; l = l->next) lines.push_back(l);
    closer_ = const_cast<script::ScriptLine*>(l);
  }
  // Works on early returns and exceptions too, so a handler that gives up halfway does not have
  // its body lines run as commands.
  ~Block() {
    if (!closer_) return;
    script::CurrentLine = closer_;
    script::CurrentLineNumber = closer_->lineNumber;
  }
  // A copy would move the current line a second time when it is destroyed.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  std::vector<const script::ScriptLine*> lines;

 private:
  script::ScriptLine* closer_ = nullptr;
};

// The names of the entries that match the pattern.
std::vector<std::string> FindNames(const std::string& pattern, uint8_t attributeMask) {
  std::vector<std::string> names;
  dos::FindData found;
  for (int e = system::SearchFirst(pattern, attributeMask, found); e == dos::kOk; e = system::SearchNext(found))
    names.push_back(found.name);
  return names;
}

bool YesNo(int row, std::string_view attrName, int message, program::MessageArgs args) {
  return ui::YesNoBox(row, -1, attrName, program::MessageLines(message, args));
}

// A key pressed during a copy offers to stop it while exit is allowed; a key
// taken by a button procedure does not.
bool CopyStopRequested() {
  // Without a waiting key this returns at once, so ReadKey never holds up a copy. A waiting key is
  // consumed even when exit is not allowed; the question is then left out and the copy goes on.
  if (!display::KeyWaiting()) return false;
  const ui::KeyCode key = ui::ReadKey(true);
  return key != 0 && ui::g_switches.allowExit && YesNo(-1, "NONE", kStopInstalling, {});
}

// ---- CopyFiles -------------------------------------------------------------

// The places of a CopyFiles line: [from source [to destination]] [quietly]
// (script error 11 for anything else). Without "from" the source is the
// directory the installer was started from.
struct CopyPlaces {
  bool quiet = false;
  std::string source, destination;
  bool haveDestination = false;
};

CopyPlaces CopyFilesArguments() {
  CopyPlaces p;
  std::string text = ExpandedArgument(1);
  p.quiet = CutQuietly(text);
  if (!text.empty()) {
    std::string_view rest;
    if (!script::FormWord(text, "from", rest)) ScriptErrorHere(kErrUnusableArgument);
    p.source = std::string(base::FirstWord(rest));
    rest = base::SkipWhite(rest.substr(p.source.size()));
    if (!rest.empty()) {
      if (!script::FormWord(rest, "to", rest)) ScriptErrorHere(kErrUnusableArgument);
      p.destination = std::string(base::FirstWord(rest));
      if (!base::SkipWhite(rest.substr(p.destination.size())).empty()) ScriptErrorHere(kErrUnusableArgument);
      p.haveDestination = true;
    }
  } else {
    p.source = program::g_start.programDirectory;
  }
  return p;
}

// A file line of the CopyFiles block, expanded: a pattern, and behind it
// "as" and the new name (script error 116 on that line otherwise).
struct CopyLine {
  std::string pattern;
  std::string newName;
};

std::optional<CopyLine> CopyLineOf(const script::ScriptLine& l) {
  if (!l.HasText()) return std::nullopt;
  const std::string line = TrimRight(script::ExpandText(l.Text()));
  const std::string_view pattern = base::FirstWord(base::SkipWhite(line));
  if (pattern.empty()) return std::nullopt;
  std::string_view rest = base::SkipWhite(base::SkipWhite(line).substr(pattern.size()));
  CopyLine c{std::string(pattern), {}};
  if (!rest.empty()) {
    if (!script::FormWord(rest, "as", rest)) script::ScriptError(kErrInvalidValue, int(l.lineNumber) + 1);
    c.newName = base::AsciiUpperText(base::FirstWord(rest));
  }
  return c;
}

void CheckCopyLine() { CopyLineOf(*CurrentLine); }

void CopyFilesCommand() {
  script::g_run.progressFlags |= script::progress::kCopyFiles;  // nothing clears it
  const CopyPlaces places = CopyFilesArguments();
  g_fileCommands.copyQuiet = places.quiet;
  std::string source = places.source, destination = places.destination;
  if (!places.haveDestination) {
    if (script::g_run.installationDirectory.empty()) {
      ChooseDrive(0);
      const std::string proposed = script::g_run.installationDirectory;   // the dialog replaces it
      ChooseDirectory(proposed, 0);
    }
    destination = script::g_run.installationDirectory;
  }
  const Block block(script::cmd::EndCopyFiles);

  source = base::AsciiUpperText(source);
  destination = base::AsciiUpperText(destination);
  for (const std::string* path : {&source, &destination}) {
    const char drive = DriveOf(*path);
    if (!DrivePresent(drive)) {
      script::ScriptProblemHere(program::FormatMessage(kDriveNotPresent, {std::string(1, drive)}));
      return;
    }
  }
  if (!source.empty() && source.back() == '\\') source.pop_back();
  if ((source.empty() || source.back() != ':') && !system::DirectoryExists(source)) {
    script::ScriptProblemHere(program::FormatMessage(kInvalidSource, {source}));
    return;
  }
  source += '\\';
  system::CreatePath(destination);
  destination += '\\';

  const bool quiet = g_fileCommands.copyQuiet;
  if (!quiet)
    ui::TeletypeWrite(script::FoldBackslashes(program::FormatMessage(kCopyingFrom, {source, destination})) + "\n");
  for (const script::ScriptLine* l : block.lines) {
    const std::optional<CopyLine> c = CopyLineOf(*l);
    if (!c) continue;
    const std::string wanted = source + c->pattern;
    const std::vector<std::string> names = FindNames(wanted, 0);
    if (names.empty()) {
      script::ScriptProblemHere(program::FormatMessage(kFileNotAvailable, {wanted}));
      continue;
    }
    for (const std::string& name : names) CopyPlainFile(source + name, destination, c->newName);
  }
  if (!quiet) ui::TeletypeWrite("\n");
}

// ---- DeleteFiles and DeleteDirectory ---------------------------------------

// The drive whose root files the search would take, all of them, when that
// drive is fixed; 0 otherwise. However the search spells the root ("C:",
// "C:\APP\..", a link to it) and whatever pattern matches every name.
char FixedRootTakenWhole(const std::string& search) {
  const std::optional<dos::SearchScope> scope = dos::ScopeOfSearch(search);
  if (!scope || !scope->rootOfDrive || !scope->everyName) return 0;
  const char drive = scope->directory[0];
  const program::DriveEntry* entry = program::g_machine.drives.Of(drive);
  return entry && entry->removability == program::kFixed ? drive : 0;
}

// Deletes the files of the directory that match the patterns (each
// expanded), asking before a read-only file and refusing the root files of a
// fixed drive. Clears QuietDelete at the end.
void DeleteMatchingFiles(std::string directory, const std::vector<std::string_view>& patterns) {
  const bool quiet = g_fileCommands.quietDelete;
  g_fileCommands.quietDelete = false;
  if (HasDrive(directory)) directory[0] = base::AsciiUpper(directory[0]);
  const char drive = DriveOf(directory);
  std::string tested = directory;
  if (tested.size() > 1 && tested.back() == '\\' && !system::IsDriveRoot(tested)) tested.pop_back();
  if (tested.size() == 2 && HasDrive(tested)) tested += '\\';   // "X:" is worked on as its root
  if (!DrivePresent(drive) || !system::DirectoryExists(tested)) {
    script::ScriptProblemHere(program::FormatMessage(kCheckingDirectory));
    return;
  }
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  const std::string shown = base::AsciiLowerText(directory);

  for (std::string_view raw : patterns) {
    const std::string pattern = TrimRight(script::ExpandText(raw));
    if (pattern.empty()) continue;
    if (const char root = FixedRootTakenWhole(directory + pattern)) {
      if (!YesNo(-1, "ATTN", kDeleteRootFiles, {std::string(1, root)})) program::FatalStop();
      continue;
    }
    const std::vector<std::string> names = FindNames(directory + pattern, dos::kAttrReadOnly | dos::kAttrHidden);
    if (names.empty()) continue;
    if (!quiet) {
      std::string heading = program::FormatMessage(kDeletingFrom, {shown});
      if (heading.empty() || heading.back() != ':') heading += ':';
      ui::TeletypeWrite("\n");
      ui::TeletypeWrite(heading + "\n");
    }
    for (const std::string& name : names) {
      const std::string path = directory + name;
      uint8_t attr = 0;
      if (dos::GetAttributes(path, attr) != dos::kOk) continue;   // gone meanwhile
      if (attr & dos::kAttrReadOnly) {
        if (!YesNo(-1, "NONE", kDeleteReadOnly, {shown + name})) continue;
        dos::SetAttributes(path, 0);
      }
      if (!quiet) ui::TeletypeWrite("  " + shown + name + "\n");
      dos::Delete(path);
    }
  }
}

// The directory of a DeleteFiles line: [from directory] [quietly] (script
// error 11 for anything else); without one the installation directory.
struct DeletePlace {
  bool quiet = false;
  std::string directory;
};

DeletePlace DeleteFilesArguments() {
  DeletePlace p;
  std::string text = ExpandedArgument(1);
  p.quiet = CutQuietly(text);
  if (!text.empty()) {
    std::string_view rest;
    if (!script::FormWord(text, "from", rest) || base::FirstWord(rest).empty()) ScriptErrorHere(kErrUnusableArgument);
    p.directory = std::string(base::FirstWord(rest));
  } else {
    p.directory = script::g_run.installationDirectory;
  }
  return p;
}

void DeleteFilesCommand() {
  const DeletePlace place = DeleteFilesArguments();
  g_fileCommands.quietDelete = place.quiet;
  const std::string& directory = place.directory;
  const Block block(script::cmd::EndDeleteFiles);
  std::vector<std::string_view> patterns;
  for (const script::ScriptLine* l : block.lines)
    if (l->HasText()) patterns.push_back(l->Text());
  if (directory.empty()) {
    g_fileCommands.quietDelete = false;
    return;
  }
  DeleteMatchingFiles(script::FoldBackslashes(directory), patterns);
}

// Script error 144 without a directory.
std::string DeleteDirectoryArgument() {
  std::string directory = script::FoldBackslashes(ExpandedArgument(1));
  if (directory.empty()) ScriptErrorHere(144);
  return directory;
}

void DeleteDirectoryCommand() {
  const std::string directory = DeleteDirectoryArgument();
  if (!system::DirectoryIsEmptyTest(directory) && YesNo(-1, "ATTN", kDirectoryHasFiles, {directory})) {
    g_fileCommands.quietDelete = true;
    DeleteMatchingFiles(directory, {"*.*"});
  }
  // The directory cannot be removed while it is the current one.
  if (dos::SetCurrentDrive(DriveOf(directory)) == dos::kOk) dos::ChangeDirectory("\\");
  dos::RemoveDirectory(directory);
}

// ---- AppendFile ------------------------------------------------------------

// A line of the block as it is appended: expanded, shorter than 500
// characters (script error 199 on that line otherwise).
std::string AppendedLine(const script::ScriptLine& l) {
  if (l.length >= kAppendLineLimit) script::ScriptError(script::kErrTextTooLong, int(l.lineNumber) + 1);
  return l.HasText() ? script::ExpandText(l.Text()) : std::string();
}

void CheckAppendedLine() { AppendedLine(*CurrentLine); }

std::string_view AppendFileArgument() { return script::RequiredArgument(1, kErrUnusableArgument); }

void AppendFileCommand() {
  AppendFileArgument();
  const Block block(script::cmd::EndAppendFile);
  if (block.lines.empty()) return;
  const std::string file = ExpandedArgument(1);

  std::string text;
  int handle = -1;
  const dos::Error opened = dos::Open(file, dos::Access::Read, handle);
  if (opened == dos::kOk) {
    uint32_t size = 0, got = 0;
    dos::FileSize(handle, size);
    if (size >= kAppendFileLimit) {
      dos::Close(handle);
      ScriptErrorHere(73);
    }
    text.resize(size);
    const dos::Error read = dos::Read(handle, text.data(), size, got);
    dos::Close(handle);
    if (read != dos::kOk) {
      // Writing the file back without its text would lose it.
      script::ScriptProblemHere(program::FormatMessage(kReadingFile, {file}));
      return;
    }
    text.resize(got);
    if (const size_t eof = text.find(kCtrlZ); eof != std::string::npos) text.resize(eof);
    while (!text.empty() && (text.back() == kCtrlZ || text.back() == '\0')) text.pop_back();
    if (!text.empty() && text.back() != '\n') text += "\r\n";
  } else if (opened != dos::kFileNotFound && opened != dos::kPathNotFound) {
    script::ScriptProblemHere(program::FormatMessage(kReadingFile, {file}));
    return;
  }

  for (const script::ScriptLine* l : block.lines) text += AppendedLine(*l) + "\r\n";

  // The whole text goes into a new file that takes the name once written:
  // the old file stays as it was until then, and keeps its attributes.
  if (dos::CreateReplacement(file, std::nullopt, handle) != dos::kOk) {
    script::ProblemThenStop(program::FormatMessage(kOpeningFile));
  }
  uint32_t written = 0;
  const dos::Error wrote = dos::Write(handle, text.data(), uint32_t(text.size()), written);
  if (wrote != dos::kOk || written != text.size()) {
    dos::Abandon(handle);
    script::ScriptProblemHere(program::FormatMessage(kWritingFile));
    return;
  }
  if (dos::Commit(handle, false) != dos::kOk) script::ScriptProblemHere(program::FormatMessage(kWritingFile));
}

// ---- Single-line commands --------------------------------------------------

// oldpath TO newname (script error 116 otherwise); the new path is the old
// one's directory part and the new name.
struct Renaming {
  std::string oldPath, newPath;
};

Renaming RenameFileArguments() {
  const std::string text = ExpandedArgument(1);
  const std::string_view oldPath = base::FirstWord(text);
  std::string_view newName;
  if (oldPath.empty() || !script::FormWord(base::SkipWhite(std::string_view(text).substr(oldPath.size())), "TO", newName))
    ScriptErrorHere(kErrInvalidValue);
  const size_t slash = oldPath.find_last_of('\\');
  std::string newPath(slash != std::string_view::npos ? oldPath.substr(0, slash + 1)
                      : HasDrive(oldPath)             ? oldPath.substr(0, 2)
                                                      : std::string_view());
  newPath += newName;
  return {std::string(oldPath), newPath};
}

void RenameFileCommand() {
  const Renaming r = RenameFileArguments();
  const std::string& oldPath = r.oldPath;
  const std::string& newPath = r.newPath;
  if (!system::FileExistsTest(oldPath) || !system::PathSyntaxValid(newPath) || dos::Rename(oldPath, newPath) != dos::kOk)
    script::ScriptProblemHere(program::FormatMessage(kRenamingFile));
}

std::string CreateFileArgument() {
  script::RequiredArgument();
  return script::FoldBackslashes(ExpandedArgument(1));
}

void CreateFileCommand() {
  const std::string path = CreateFileArgument();
  // The directory part, unless it is a drive's root.
  if (const size_t slash = path.find_last_of('\\'); slash != std::string::npos && slash > 0 &&
                                                      !(slash == 2 && HasDrive(path)))
    system::CreatePath(std::string_view(path).substr(0, slash));
  uint8_t attr = 0;
  if (dos::GetAttributes(path, attr) == dos::kOk && attr != 0) dos::SetAttributes(path, 0);
  int handle = -1;
  if (dos::Create(path, 0, handle) != dos::kOk) ScriptErrorHere(59);
  dos::Close(handle);
}

void CreateDirectoryIfNecessaryCommand() {
  system::CreatePath(script::RequiredArgument());   // CreatePath expands the path itself
}

std::string ChangeDirectoryArgument() {
  script::RequiredArgument();
  return ExpandedArgument(1);
}

void ChangeDirectoryToCommand() {
  const std::string path = ChangeDirectoryArgument();
  std::string_view rest = path;
  if (HasDrive(path)) {
    const char drive = base::AsciiUpper(path[0]);
    dos::SetCurrentDrive(drive);
    if (dos::CurrentDrive() != drive) ScriptErrorHere(216);
    rest.remove_prefix(2);
  }
  // From the root, so that a relative path counts from there.
  dos::ChangeDirectory("\\");
  if (!rest.empty()) dos::ChangeDirectory(rest);
}

// hex for file: the attribute byte in hexadecimal digits, below 256, the
// word "for", the file (script error 116 otherwise).
struct AttributeSetting {
  uint8_t value = 0;
  std::string file;
};

AttributeSetting SetFileAttrArguments() {
  script::RequiredArgument(3, kErrInvalidValue);
  int value = 0;
  for (const char c : script::ArgumentWord(1)) {
    const int d = base::HexDigitValue(c);
    if (d < 0) ScriptErrorHere(kErrInvalidValue);
    value = value * 16 + d;
    if (value >= 256) ScriptErrorHere(kErrInvalidValue);
  }
  if (!base::StartsWithNoCase(script::ArgumentWord(2), "for")) ScriptErrorHere(kErrInvalidValue);
  return {uint8_t(value), ExpandedArgument(3)};
}

void SetFileAttrToCommand() {
  const AttributeSetting a = SetFileAttrArguments();
  const std::string& file = a.file;
  const int value = a.value;
  if (system::FileExistsTest(file)) dos::SetAttributes(file, uint8_t(value));
  else script::ScriptProblemHere(program::FormatMessage(kReadingFile, {file}));
}

void OpenCopyWindowCommand() {
  const std::string text = ExpandedArgument(1);
  const std::string_view word = base::SkipWhite(text);
  const size_t n = ui::RecogniseAttribute(word);
  const ui::AttributeWord attr = n ? ui::ParseAttribute(word.substr(0, n)) : ui::AttributeWord(0x0700);
  ui::LineList lines{std::string(69, ' ')};
  lines.insert(lines.end(), 6, " ");
  ui::ShowLines(14, -1, lines, attr);
}

void CloseCopyWindowCommand() { ui::CloseWindow(); }

}  // namespace

bool CopyPlainFile(std::string_view sourcePath, std::string_view destinationDirectory, std::string_view newName,
                   bool sync) {
  const std::string source = script::FoldBackslashes(sourcePath);
  std::string directory = script::FoldBackslashes(destinationDirectory);
  if (!system::PathSyntaxValid(directory)) {
    script::ScriptProblemHere(program::FormatMessage(kInvalidDestination, {directory}));
    return false;
  }
  int in = -1;
  uint8_t attr = 0;
  uint16_t date = 0, time = 0;
  if (dos::Open(source, dos::Access::Read, in) != dos::kOk) {
    script::ScriptProblemHere(program::FormatMessage(kReadingFile, {source}));
    return false;
  }
  if (dos::GetAttributes(source, attr) != dos::kOk || dos::GetFileDateTime(in, date, time) != dos::kOk) {
    dos::Close(in);
    script::ScriptProblemHere(program::FormatMessage(kReadingFile, {source}));
    return false;
  }
  if (directory.back() != '\\') directory += '\\';
  const std::string name(newName.empty() ? NamePart(source) : newName);
  const std::string destination = directory + name;
  // A file copied onto itself is there already.
  if (const auto from = dos::FullPath(source), to = dos::FullPath(destination); from && to && *from == *to) {
    dos::Close(in);
    return true;
  }

  uint8_t existing = 0;
  if (dos::GetAttributes(destination, existing) == dos::kOk && (existing & dos::kAttrReadOnly) &&
      !YesNo(3, "NONE", kReplaceReadOnly, {destination})) {
    dos::Close(in);
    return false;
  }
  // Written beside the destination; the source's date, time and attributes
  // are given as the copy takes its name.
  int out = -1;
  if (dos::CreateReplacement(destination, attr, out) != dos::kOk) {
    dos::Close(in);
    script::ScriptProblemHere(program::FormatMessage(kUnableToCreate, {destination}));
    return false;
  }
  if (!g_fileCommands.copyQuiet) ui::TeletypeWrite("  " + name);

  std::vector<char> buffer(kCopyBufferBytes);
  for (;;) {
    uint32_t got = 0;
    if (dos::Read(in, buffer.data(), uint32_t(buffer.size()), got) != dos::kOk) {
      dos::Close(in);
      dos::Abandon(out);
      script::ScriptProblemHere(program::FormatMessage(kReadingFile, {source}));
      return false;
    }
    if (got == 0) break;
    if (CopyStopRequested()) {
      dos::Close(in);
      dos::Abandon(out);
      return false;
    }
    uint32_t written = 0;
    const dos::Error e = dos::Write(out, buffer.data(), got, written);
    if (e != dos::kOk || written < got) {
      // A copy that misses bytes never takes the name.
      dos::Close(in);
      dos::Abandon(out);
      if (e != dos::kOk) script::ScriptProblemHere(program::FormatMessage(kWritingFile));
      else script::ScriptProblemHere(program::FormatMessage(kDiskFull, {std::string(1, DriveOf(directory))}));
      return false;
    }
  }
  dos::Close(in);
  dos::SetFileDateTime(out, date, time);
  if (dos::Commit(out, sync) != dos::kOk) {
    script::ScriptProblemHere(program::FormatMessage(kWritingFile));
    return false;
  }
  return true;
}

void ResetFileCommandState() { g_fileCommands = FileCommandState{}; }

void RegisterFileCommands() {
  using namespace script;
  SetHandler(cmd::OpenCopyWindow, OpenCopyWindowCommand);
  SetHandler(cmd::CloseCopyWindow, CloseCopyWindowCommand);
  SetHandler(cmd::CopyFiles, CopyFilesCommand);
  SetHandler(cmd::DeleteFiles, DeleteFilesCommand);
  SetHandler(cmd::DeleteDirectory, DeleteDirectoryCommand);
  SetHandler(cmd::AppendFile, AppendFileCommand);
  SetHandler(cmd::RenameFile, RenameFileCommand);
  SetHandler(cmd::CreateFile, CreateFileCommand);
  SetHandler(cmd::CreateDirectoryIfNecessary, CreateDirectoryIfNecessaryCommand);
  SetHandler(cmd::ChangeDirectoryTo, ChangeDirectoryToCommand);
  SetHandler(cmd::SetFileAttrTo, SetFileAttrToCommand);

  using script::Checked;
  using script::SetArgumentCheck;
  SetArgumentCheck(cmd::CopyFiles, Checked<CopyFilesArguments>);
  script::SetBodyLineCheck(cmd::CopyFiles, CheckCopyLine);
  SetArgumentCheck(cmd::DeleteFiles, Checked<DeleteFilesArguments>);
  SetArgumentCheck(cmd::DeleteDirectory, Checked<DeleteDirectoryArgument>);
  SetArgumentCheck(cmd::AppendFile, Checked<AppendFileArgument>);
  script::SetBodyLineCheck(cmd::AppendFile, CheckAppendedLine);
  SetArgumentCheck(cmd::RenameFile, Checked<RenameFileArguments>);
  SetArgumentCheck(cmd::CreateFile, Checked<CreateFileArgument>);
  // The path is checked by CreatePath, which stops before it asks the drives.
  SetArgumentCheck(cmd::CreateDirectoryIfNecessary, CreateDirectoryIfNecessaryCommand);
  SetArgumentCheck(cmd::ChangeDirectoryTo, Checked<ChangeDirectoryArgument>);
  SetArgumentCheck(cmd::SetFileAttrTo, Checked<SetFileAttrArguments>);
}

}  // namespace tvx::install
