#include "install/install_location.h"

#include <array>
#include <string>

#include "base/exit.h"
#include "base/text_util.h"
#include "install/library.h"
#include "program/machine_profile.h"
#include "program/messages.h"
#include "program/national.h"
#include "program/start_state.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/run_state.h"
#include "script/static_check.h"
#include "system/inquiries.h"
#include "ui/boxes.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/text_entry.h"
#include "ui/windows.h"

namespace tvx::install {

LocationState g_location;

namespace {

using script::g_run;

// Numbers of texts fetched through start::MessageLines and start::FormatMessage. Some calls pass a
// drive letter or a size as an insert, so a number and the inserts at its call belong together.
constexpr int kMsgDriveNotPresent = 13;
constexpr int kMsgRamDrive = 16;
constexpr int kMsgNoNetworkDrive = 19;
constexpr int kMsgNetworkDrive = 20;
constexpr int kMsgNeedFixedDrive = 21;
constexpr int kMsgNeedNetworkDrive = 22;
constexpr int kMsgNoSuitableDrive = 27;
constexpr int kMsgTooLittleSpace = 28;
constexpr int kMsgSelectDrive = 60;
constexpr int kMsgChooseDirectory = 106;
constexpr int kMsgUseFixedDrive = 108;
constexpr int kMsgUseAnyDrive = 109;
constexpr int kMsgSpaceNeeded = 110;
constexpr int kMsgRemoteFixed = 191;
constexpr int kMsgLocalFixed = 192;
constexpr int kMsgRemovable = 193;
constexpr int kMsgBytesAvailable = 194;
constexpr int kMsgNotFullPath = 196;

constexpr int kErrDirectoryTooLong = 48;

constexpr int kOptionWordsMost = 4;
// Longest directory word a script may propose: 79 characters pass, 80 raise error 48.
constexpr size_t kProposalMost = 79;
constexpr int kDirectoryField = 63;
// The largest 32-bit value, so a bare free > 0 test would take it for space. The
// ShowDrivesWithSpace case in DriveList therefore excludes it by name.
constexpr uint32_t kFreeSpaceError = 0xFFFFFFFFu;

struct OptionWord {
  const char* word;
  uint16_t bit;
};

// Every bit here is nonzero, which lets DriveOptionBit return 0 for a word that is not in the
// table.
constexpr std::array<OptionWord, 13> kOptionWords = {{
    {"AllowNetwork", kAllowNetwork},
    {"AllowRAM", kAllowRam},
    {"BernoulliAsFixed", kBernoulliAsFixed},
    {"ConfirmRAM", kConfirmRam},
    {"DisallowNetwork", kDisallowNetwork},
    {"NoGray", kNoGray},
    {"RequireFixed", kRequireFixed},
    {"RequireNetwork", kRequireNetwork},
    {"RequireRAM", kRequireRam},
    {"ShowAdequateDrives", kShowAdequateDrives},
    {"ShowDrivesWithSpace", kShowDrivesWithSpace},
    {"NoCreate", kNoCreate},
    {"NoRightsCheck", kNoRightsCheck},
}};

bool On(uint16_t bit) { return (g_location.driveOptions & bit) != 0; }

const program::DriveEntry& EntryOf(char letter) {
  static const program::DriveEntry absent{};
  const program::DriveEntry* e = program::g_machine.drives.Of(letter);
  return e ? *e : absent;
}

// The questions and refusals are asked with the attention attribute as
// pop-up attribute.
bool AttentionQuestion(int message, char drive) {
  return ui::AttentionYesNoBox(program::MessageLines(message, {std::string(1, drive)}));
}

void AttentionMessage(int message) {
  const ui::AttributeWord popup = ui::g_settings.popupAttr;
  ui::g_settings.popupAttr = ui::g_settings.attentionAttr;
  ui::MessageBox(-1, -1, "NONE", program::MessageLines(message));
  ui::g_settings.popupAttr = popup;
}

// ---- The drive list ---------------------------------------------------------

void AddDrive(ui::LineList& items, char letter, int description, uint32_t free, bool grayed) {
  std::string item(1, letter);
  item += ":  ";
  item += program::FormatMessage(description);
  item += "  ";
  item += program::FormatMessage(kMsgBytesAvailable, {std::to_string(free)});
  if (grayed) item.push_back(char(ui::kGrayMarker));
  items.push_back(std::move(item));
}

// The drives that pass the options, in letter order; an item is grayed when
// its drive has no more free space than needed.
ui::LineList DriveList(uint32_t space) {
  ui::LineList items;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const program::DriveEntry& e = EntryOf(letter);
    if (e.kind == program::kAbsent) continue;
    const bool remote = e.kind == program::kRemote;
    if (On(kRequireNetwork) && !remote) continue;
    if (On(kDisallowNetwork) && remote) continue;
    if (On(kRequireRam) && (e.removability == program::kRemovable || !system::TestDriveRam(letter))) continue;
    if (remote) {
      const uint32_t free = system::InquireFreeSpace(letter);
      if (!On(kShowAdequateDrives) || free > space) AddDrive(items, letter, kMsgRemoteFixed, free, free <= space);
    } else if (e.removability == program::kRemovable) {
      // The free space of a diskette is not read: the disk may not be in.
      if (!On(kRequireFixed)) {
        AddDrive(items, letter, kMsgRemovable, 0, false);
      } else if (On(kBernoulliAsFixed) && On(kShowAdequateDrives)) {
        const uint32_t free = system::InquireFreeSpace(letter);
        if (free > space && system::TestDriveBernoulli(letter)) AddDrive(items, letter, kMsgLocalFixed, free, false);
      }
    } else if (e.removability == program::kFixed) {
      const uint32_t free = system::InquireFreeSpace(letter);
      const bool adequate = On(kShowAdequateDrives), withSpace = On(kShowDrivesWithSpace);
      if ((!adequate && !withSpace) || (adequate && free > space) ||
          (withSpace && free > 0 && free != kFreeSpaceError))
        AddDrive(items, letter, kMsgLocalFixed, free, free <= space);
    }
  }
  return items;
}

// Builds the list under the one-moment notice and lets the user pick a
// drive; no drive at all ends the program.
char PickDrive(uint32_t space) {
  ui::NoticeBox(true);
  ui::LineList items = DriveList(space);
  if (items.empty()) {
    ui::PromptBox(program::FormatMessage(kMsgNoSuitableDrive));
    throw base::ExitProgram{program::g_start.scriptExitCode};
  }
  if (On(kNoGray))
    for (std::string& item : items)
      if (!item.empty() && uint8_t(item.back()) == ui::kGrayMarker) item.pop_back();
  ui::NoticeBox(false);
  const int chosen = ui::RunMenu(12, -1, "NONE", items, 1);
  return base::AsciiUpper(items[size_t(chosen - 1)][0]);
}

// ---- The directory dialog ---------------------------------------------------

// The checks of an entered path against the options and the space; false
// (after telling or asking the user) when the dialog must start again.
bool DirectoryAcceptable(const std::string& path, uint32_t space) {
  if (!system::IsDriveRoot(path) && !system::PathSyntaxValid(path)) {
    AttentionMessage(kMsgNotFullPath);
    return false;
  }
  const char drive = base::AsciiUpper(path[0]);
  const program::DriveEntry& e = EntryOf(drive);
  if (e.kind == program::kAbsent && !program::g_start.installDriveForced) {
    const ui::AttributeWord popup = ui::g_settings.popupAttr;
    ui::g_settings.popupAttr = ui::g_settings.attentionAttr;
    ui::MessageBox(-1, -1, "NONE", program::MessageLines(kMsgDriveNotPresent, {std::string(1, drive)}));
    ui::g_settings.popupAttr = popup;
    return false;
  }
  const bool remote = e.kind == program::kRemote;
  if (On(kRequireNetwork) && !remote) {
    AttentionMessage(kMsgNeedNetworkDrive);
    return false;
  }
  const uint32_t free = system::InquireFreeSpace(drive);
  if (remote) {
    if (On(kShowAdequateDrives) && free <= space) {
      AttentionMessage(kMsgNoNetworkDrive);
      return false;
    }
  } else if (e.removability == program::kRemovable) {
    const bool fixedBernoulli = On(kBernoulliAsFixed) && On(kShowAdequateDrives) && free > space &&
                                system::TestDriveBernoulli(drive);
    if (On(kRequireFixed) && !fixedBernoulli) {
      AttentionMessage(kMsgNeedFixedDrive);
      return false;
    }
  } else if (e.removability == program::kFixed) {
    const bool adequate = On(kShowAdequateDrives), withSpace = On(kShowDrivesWithSpace);
    if ((adequate || withSpace) && !(adequate && free > space) && !(withSpace && free > 0)) {
      AttentionMessage(kMsgNeedFixedDrive);
      return false;
    }
  } else {
    return false;
  }
  if (!On(kAllowNetwork) && remote && !AttentionQuestion(kMsgNetworkDrive, drive)) return false;
  if (!On(kAllowRam) && On(kConfirmRam) && system::TestDriveRam(drive) && !AttentionQuestion(kMsgRamDrive, drive))
    return false;
  if (free < space && !AttentionQuestion(kMsgTooLittleSpace, drive)) return false;
  return true;
}

// ---- The commands -----------------------------------------------------------

// The product's default directory name from the library map; empty
// without a library.
std::string DefaultDirectoryName() { return g_library.loaded ? g_library.product.defaultDirectory : std::string(); }

// The expanded argument words 1 … 4: digits give the space, option words
// their bits; any other word goes to `other` (nothing when null).
uint32_t ReadWords(void (*other)(const std::string& word, std::string& kept), std::string& kept, bool& given) {
  uint32_t space = 0;
  for (int k = 1; k <= kOptionWordsMost; ++k) {
    if (!script::HasArgument(k)) break;
    const std::string word = script::ExpandText(script::ArgumentWord(k));
    if (base::AllDigits(word)) {
      space = base::DecimalValue(word);
    } else if (const uint16_t bit = DriveOptionBit(word)) {
      g_location.driveOptions |= bit;
    } else if (other) {
      other(word, kept);
      given = true;
    }
  }
  return space;
}

// A word that is neither a number nor an option is ignored, since no function is passed to receive
// it. The progress flag is up only while the choice runs.
void DetermineInstallationDrive() {
  std::string none;
  bool given = false;
  const uint32_t space = ReadWords(nullptr, none, given);
  g_run.progressFlags |= script::progress::kDriveChoice;
  ChooseDrive(space);
  g_run.progressFlags &= uint8_t(~script::progress::kDriveChoice);
}

// Called by ReadWords for each word that is neither a number nor an option; when there are
// several, the last one stays as the proposal.
void KeepProposal(const std::string& word, std::string& kept) {
  if (word.size() > kProposalMost) script::ScriptErrorHere(kErrDirectoryTooLong);
  kept = word;
}

// A path word in the script is proposed as it stands. Without one the current installation
// directory is used, and the library's default name is appended only to a bare root of at most 3
// characters: "C:\" and "TOOLS" give "C:\TOOLS", while "C:\APPS" stays unchanged.
void DetermineInstallationDirectory() {
  std::string word;
  bool given = false;
  const uint32_t space = ReadWords(KeepProposal, word, given);
  std::string proposal = word;
  if (!given) {
    proposal = g_run.installationDirectory;
    const std::string name = DefaultDirectoryName();
    if (!name.empty() && proposal.size() <= 3) proposal += name;
  }
  g_run.progressFlags |= script::progress::kDirectoryChoice;
  ChooseDirectory(proposal, space);
  g_run.progressFlags &= uint8_t(~script::progress::kDirectoryChoice);
}

// The check of DetermineInstallationDirectory reads the words as the
// command does (a proposed directory longer than 79 characters is script
// error 48) and puts the drive options back.
void CheckDirectoryWords() {
  struct Kept {
    uint16_t options = g_location.driveOptions;
    ~Kept() { g_location.driveOptions = options; }
  } kept;
  std::string word;
  bool given = false;
  ReadWords(KeepProposal, word, given);
}

// The whole argument must be the word: "on off" is neither.
bool DirectoryInquiryArgument() { return script::OnOffArgument(); }

void DirectoryInquiry() { g_location.directoryInquiryFlag = DirectoryInquiryArgument(); }

}  // namespace

uint16_t DriveOptionBit(std::string_view word) {
  for (const OptionWord& o : kOptionWords)
    if (base::EqualsNoCase(word, o.word)) return o.bit;
  return 0;
}

void ChooseDrive(uint32_t spaceNeeded) {
  if (program::g_start.installDriveForced) {
    g_run.installationDrive = program::g_start.forcedInstallDrive;
    return;
  }
  ui::ShowLines(3, -1, program::MessageLines(kMsgSelectDrive, {std::to_string(spaceNeeded)}), ui::g_settings.popupAttr);
  char drive = 0;
  for (;;) {
    drive = PickDrive(spaceNeeded);
    const program::DriveEntry& e = EntryOf(drive);
    if (e.kind == program::kRemote && !On(kAllowNetwork) && !AttentionQuestion(kMsgNetworkDrive, drive)) continue;
    if (!On(kAllowRam) && On(kConfirmRam) && system::TestDriveRam(drive) && !AttentionQuestion(kMsgRamDrive, drive))
      continue;
    if (system::InquireFreeSpace(drive) < spaceNeeded) continue;
    break;
  }
  ui::CloseWindow();
  g_run.installationDrive = drive;
  g_run.installationDirectory = std::string(1, drive) + ":\\";
  g_location.driveOptions = 0;
}

void ChooseDirectory(std::string_view proposedPath, uint32_t spaceNeeded) {
  ui::LineList lines = program::MessageLines(
      kMsgChooseDirectory, {program::FormatMessage(On(kRequireFixed) ? kMsgUseFixedDrive : kMsgUseAnyDrive),
                            program::FormatMessage(kMsgSpaceNeeded, {std::to_string(spaceNeeded)})});
  std::string path(proposedPath);
  program::NationalUpperCase(path);
  for (;;) {
    ui::InputBox(8, -1, "NONE", lines, path, kDirectoryField, true);
    if (DirectoryAcceptable(path, spaceNeeded)) break;
  }
  if (!On(kNoCreate)) system::CreatePath(path);
  g_run.installationDirectory = path;
  g_run.installationDrive = base::AsciiUpper(path[0]);
  g_location.driveOptions = 0;
}

void ResetLocationState() { g_location = LocationState{}; }

void RegisterLocationCommands() {
  script::SetHandler(script::cmd::DetermineInstallationDrive, DetermineInstallationDrive);
  script::SetHandler(script::cmd::DetermineInstallationDirectory, DetermineInstallationDirectory);
  script::SetHandler(script::cmd::DirectoryInquiry, DirectoryInquiry);
  script::SetArgumentCheck(script::cmd::DetermineInstallationDirectory, CheckDirectoryWords);
  script::SetArgumentCheck(script::cmd::DirectoryInquiry, script::Checked<DirectoryInquiryArgument>);
}

}  // namespace tvx::install
