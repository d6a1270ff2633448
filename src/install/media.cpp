#include "install/media.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/exit.h"
#include "base/text_util.h"
#include "install/library.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "program/machine_profile.h"
#include "program/messages.h"
#include "program/national.h"
#include "program/start_state.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/script_commands.h"
#include "script/static_check.h"
#include "system/conditions.h"
#include "system/inquiries.h"
#include "ui/boxes.h"
#include "ui/screen.h"
#include "ui/text_entry.h"
#include "ui/windows.h"

namespace tvx::install {

namespace {

constexpr int kMsgCheckingDisk = 49;
constexpr int kMsgOneMoment = 58;
constexpr int kMsgInsertDisk = 72;
constexpr int kMsgInsertFollowing = 122;
constexpr int kMsgDiskName = 202;
constexpr int kMsgWithFile = 203;
constexpr int kMsgVolumeLabel = 204;
constexpr int kMsgOtherDrive = 205;
constexpr int kMsgQuitTrying = 206;
constexpr int kMsgLabelUnreadable = 214;
constexpr uint32_t kCheckPause = 1000;
constexpr size_t kDiskIdLineMax = 79;

bool Removable(char drive) {
  const program::DriveEntry* e = program::g_machine.drives.Of(drive);
  return e && e->removability == program::kRemovable;
}

std::string FoldedUpper(std::string_view text) {
  std::string out = base::FoldWhite(text);
  program::NationalUpperCase(out);
  return out;
}

// What SelectDisk compares a disk with, and shows while it asks for it.
struct DiskMarks {
  std::string product, version, label;  // squeezed, upper case
  std::string labelShown;               // squeezed, as stored
  std::string volumeLabel;              // the label the disk must carry; empty: not checked
  std::string nameWhileMissing;         // the disk's name while DISK.ID cannot be opened
};

DiskMarks MarksOfDisk(unsigned m) {
  const LibraryState& L = g_library;
  const formats::DiskEntry& disk = L.disks[m - 1];
  DiskMarks marks;
  marks.product = FoldedUpper(L.product.name);
  marks.version = FoldedUpper(L.product.version);
  marks.label = FoldedUpper(disk.label);
  marks.labelShown = base::FoldWhite(disk.label);
  marks.volumeLabel = disk.volumeLabel;
  // The label's first "?" stands for the disk number; a label without one
  // is shown as it is, an empty one as the number.
  marks.nameWhileMissing = marks.labelShown;
  const size_t q = marks.nameWhileMissing.find('?');
  if (q != std::string::npos) marks.nameWhileMissing.replace(q, 1, std::to_string(m));
  else if (marks.nameWhileMissing.empty()) marks.nameWhileMissing = std::to_string(m);
  return marks;
}

// Asks for disk m in the drive. A drive holding the set's media has medium m
// put in before every ask, the first and each after a wrong disk, so that a
// user (or a key script) only confirms; a medium put in at the prompt is what
// the look that follows finds.
void AskForDisk(std::string_view name, char drive, unsigned m) {
  dos::DiskWanted(drive, m);
  script::Beep();
  ui::MessageBox(-1, -1, "NONE", program::MessageLines(kMsgInsertDisk, {name, std::string(1, drive)}));
}

// The volume label check of a disk recognised by DISK.ID: the expected
// label against as many first characters of the drive's label.
bool VolumeLabelPasses(const DiskMarks& marks, char drive) {
  if (marks.volumeLabel.empty()) return true;
  std::string label;
  if (!system::ReadVolumeLabel(drive, label)) {
    script::ScriptProblemHere(program::FormatMessage(kMsgLabelUnreadable, {std::string(1, drive)}));
    return true;
  }
  return base::StartsWithNoCase(label, marks.volumeLabel);
}

// Waits until the disk in the source drive carries the DISK.ID of disk m.
void WaitForDiskId(const DiskMarks& marks, char drive, unsigned m) {
  const std::string path = std::string(1, drive) + ":" + std::string(formats::kDiskIdFileName);
  for (;;) {
    int handle = -1;
    while (dos::Open(path, dos::Access::Read, handle) != dos::kOk) AskForDisk(marks.nameWhileMissing, drive, m);
    bool recognised = false;
    if (VolumeLabelPasses(marks, drive)) {
      uint8_t bytes[formats::kDiskIdReadLimit];
      uint32_t got = 0;
      if (dos::Read(handle, bytes, sizeof bytes, got) != dos::kOk) got = 0;
      const std::array<std::string, 3> lines = formats::ParseDiskId(std::span<const uint8_t>(bytes, got));
      recognised = FoldedUpper(lines[0]) == marks.product && FoldedUpper(lines[1]) == marks.version &&
                   FoldedUpper(lines[2]) == marks.label;
    }
    dos::Close(handle);
    if (recognised) return;
    AskForDisk(marks.labelShown, drive, m);
  }
}

void CloseLibraryFile() {
  LibraryState& L = g_library;
  if (L.handle >= 0) dos::Close(L.handle);
  L.handle = -1;
  LibraryFileChanged();
}

}  // namespace

bool SelectDisk(unsigned m) {
  LibraryState& L = g_library;
  if ((L.inProgram && L.opened) || m == L.currentDisk) return true;
  if (m < 1 || m > L.disks.size()) return false;
  CloseLibraryFile();

  const char drive = program::g_start.installFromDrive;
  if (Removable(drive)) {
    const DiskMarks marks = MarksOfDisk(m);
    AskForDisk(marks.labelShown, drive, m);
    if (L.product.diskCheck == 0) {
      if (!L.inProgram) L.path = formats::LibraryFileForDisk(L.path, m);
      dos::FindData found;
      do AskForDisk(marks.labelShown, drive, m);
      while (system::SearchFirst(L.path, 0, found) != 0);
    } else {
      WaitForDiskId(marks, drive, m);
    }
  }

  L.currentDisk = uint16_t(m);
  L.diskPartEnd = formats::DiskPartEnd(L.disks, m);
  CloseLibraryFile();
  if (!L.inProgram) L.path = formats::LibraryFileForDisk(L.path, m);
  int handle = -1;
  if (dos::Open(L.path, dos::Access::Read, handle) != dos::kOk) NoLibraryFile(L.path);
  L.handle = handle;
  LibraryFileChanged();
  L.opened = true;
  return true;
}

namespace {

// SetCurrentMediaTo n: the disk in the drive is disk n.
// The disk number: the first word of argument 1, not expanded, decimal,
// 1 … 65535 (script error 11 otherwise).
uint16_t MediaNumberArgument() {
  const std::string_view word = script::ArgumentWord(1);
  uint32_t n = 0;
  for (char c : word) {
    if (!base::IsDigit(c) || n > 0xFFFF) script::ScriptErrorHere(script::kErrUnusableArgument);
    n = n * 10 + uint32_t(c - '0');
  }
  if (word.empty() || n == 0 || n > 0xFFFF) script::ScriptErrorHere(script::kErrUnusableArgument);
  return uint16_t(n);
}

void SetCurrentMediaTo() { g_library.currentDisk = MediaNumberArgument(); }

// Takes "KEYWORD = value" out of the text; false when the keyword is absent.
// The keyword without "=" behind it is script error 116.
bool TakeSetting(std::string& text, std::string_view keyword, std::string& value) {
  const size_t at = text.find(keyword);
  if (at == std::string::npos) return false;
  size_t i = at + keyword.size();
  while (i < text.size() && base::IsWhite(text[i])) ++i;
  if (i >= text.size() || text[i] != '=') script::ScriptErrorHere(script::kErrInvalidValue);
  ++i;
  while (i < text.size() && base::IsWhite(text[i])) ++i;
  const size_t start = i;
  while (i < text.size() && !base::IsWhite(text[i])) ++i;
  value = text.substr(start, i - start);
  text.erase(at, i - at);
  return true;
}

// The third line of the drive's DISK.ID, at most 79 characters; false when
// the file cannot be opened.
bool DiskIdThirdLine(char drive, std::string& line) {
  std::string text;
  if (dos::ReadTextFile(std::string(1, drive) + ":\\" + std::string(formats::kDiskIdFileName), text) != dos::kOk) return false;
  size_t start = 0;
  for (int n = 0; n < 2 && start != std::string::npos; ++n) {
    const size_t lf = text.find('\n', start);
    start = lf == std::string::npos ? std::string::npos : lf + 1;
  }
  line.clear();
  if (start == std::string::npos) return true;
  const size_t lf = text.find('\n', start);
  line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
  if (line.size() > kDiskIdLineMax) line.resize(kDiskIdLineMax);
  return true;
}

struct MediaWanted {
  char drive = 0;
  bool hasLabel = false, hasFile = false;
  std::string label, file, diskName;
};

bool MediaPresent(char drive, const MediaWanted& want) {
  if (!Removable(drive)) return false;
  if (want.hasLabel) {
    std::string label;
    system::ReadVolumeLabel(drive, label);
    if (!base::StartsWithNoCase(label, want.label)) return false;
  }
  if (want.hasFile && !system::FileExistsTest(std::string(1, drive) + ":\\" + want.file)) return false;
  if (!want.diskName.empty()) {
    std::string line;
    if (!DiskIdThirdLine(drive, line) || !base::StartsWithNoCase(line, want.diskName)) return false;
  }
  return true;
}

// VerifyCorrectMedia drive [VOLUMELABEL = label] [FILENAME = name] [disk
// name]: waits until the drive holds a disk with those marks; the user may
// name another drive between the checks.
// The drive and the marks of the wanted disk (script errors 163 without a
// drive, 116 for a VOLUMELABEL or FILENAME without "=").
MediaWanted MediaArguments() {
  std::string text = script::RequiredExpanded();
  program::NationalUpperCase(text);
  std::string_view rest = base::SkipWhite(text);
  if (rest.empty()) script::ScriptErrorHere(script::kErrMissingArgument);
  MediaWanted want;
  want.drive = rest.front();
  rest = base::SkipWhite(rest.substr(base::FirstWord(rest).size()));

  std::string marks(rest);
  want.hasLabel = TakeSetting(marks, "VOLUMELABEL", want.label);
  want.hasFile = TakeSetting(marks, "FILENAME", want.file);
  // What is left, its ends trimmed, is the disk name.
  std::string_view name = base::SkipWhite(marks);
  while (!name.empty() && base::IsWhite(name.back())) name.remove_suffix(1);
  want.diskName = std::string(name);
  return want;
}

void VerifyCorrectMedia() {
  const MediaWanted want = MediaArguments();
  char drive = want.drive;

  for (;;) {
    program::LineList checking = program::MessageLines(kMsgCheckingDisk, {std::string(1, drive)});
    program::JoinLines(checking, program::MessageLines(kMsgOneMoment));
    ui::ShowLines(-1, -1, checking, ui::g_settings.popupAttr);
    clock::DelayMilliseconds(kCheckPause);
    ui::CloseWindow();
    dos::MediaAsked(drive);
    if (MediaPresent(drive, want)) return;

    const std::string letter(1, drive);
    program::LineList ask = program::MessageLines(kMsgInsertFollowing, {letter});
    if (!want.diskName.empty()) program::JoinLines(ask, program::MessageLines(kMsgDiskName, {want.diskName}));
    if (want.hasFile) program::JoinLines(ask, program::MessageLines(kMsgWithFile, {want.file}));
    if (want.hasLabel) program::JoinLines(ask, program::MessageLines(kMsgVolumeLabel, {want.label}));
    program::JoinLines(ask, program::MessageLines(kMsgOtherDrive));
    program::JoinLines(ask, program::MessageLines(kMsgQuitTrying));
    std::string value = letter;
    ui::InputBox(-1, -1, "none", ask, value, 1, true);
    if (!value.empty()) drive = value.front();
  }
}

}  // namespace

void RegisterMediaCommands() {
  script::SetHandler(script::cmd::SetCurrentMediaTo, &SetCurrentMediaTo);
  script::SetHandler(script::cmd::VerifyCorrectMedia, &VerifyCorrectMedia);
  script::SetArgumentCheck(script::cmd::SetCurrentMediaTo, script::Checked<MediaNumberArgument>);
  script::SetArgumentCheck(script::cmd::VerifyCorrectMedia, script::Checked<MediaArguments>);
}

}  // namespace tvx::install
