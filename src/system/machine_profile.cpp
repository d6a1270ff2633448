#include "system/machine_profile.h"

#include <cstdio>
#include <string>

#include "base/text_util.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "program/console.h"
#include "program/messages.h"
#include "script/expand.h"
#include "script/run_state.h"
#include "ui/boxes.h"
#include "ui/screen.h"

namespace tvx::system {

using program::ProcessorClass;
using program::VideoAdapter;
using program::kAbsent;
using program::kLocal;
using program::kLocalNoAttributes;
using program::kRemote;
using program::Removability;
using program::kUnknown;
using program::kRemovable;
using program::kFixed;
using program::DriveEntry;
using program::DriveTable;
using program::MachineProfile;
using program::g_machine;

namespace {

constexpr size_t kMostPathCharacters = 79;
constexpr size_t kWinIniName = 7;   // "WIN.INI"

// ---- The DOS services of the drive inquiry, answered from the mapping ----

struct Registers {
  uint16_t ax = 0;
  uint16_t dx = 0;
  bool carry = false;
};

// The mapping a letter answers with (0 = A). A single diskette drive mapped
// only as B is the machine's one physical diskette drive, last used as B:
// DOS answers for it under A as well.
const dos::DriveInfo* Answering(int drive, int floppies) {
  const dos::DriveInfo* d = dos::Drive(char('A' + drive));
  if (!d && drive == 0 && floppies == 1) {
    const dos::DriveInfo* b = dos::Drive('B');
    if (b && b->media == dos::Media::Removable) return b;
  }
  return d;
}

bool SingleDriveUsedAsB(int floppies) {
  return floppies == 1 && !dos::Drive('A') && Answering(0, floppies) != nullptr;
}

uint16_t EquipmentWord(const machine::MachineFacts& m) {
  uint16_t word = m.colourDisplay ? 0x0020 : 0x0030;
  if (m.coprocessor) word |= 0x0002;
  if (m.floppies > 0) word |= uint16_t(0x0001 | ((m.floppies - 1) & 3) << 6);
  return word;
}

Registers RemoteQuery(int drive, int floppies) {
  const dos::DriveInfo* d = Answering(drive, floppies);
  if (!d) return {0x000F, 0, true};
  return {0x4409, uint16_t(d->media == dos::Media::Remote ? 0x1000 : 0x4000), false};
}

Registers RemovableQuery(int drive, int floppies) {
  const dos::DriveInfo* d = Answering(drive, floppies);
  if (!d) return {0x000F, 0, true};
  return {uint16_t(d->media == dos::Media::Removable ? 0 : 1), 0, false};
}

// 440Eh: the letter (1 = A) last used for the physical drive, 0 when it has
// only one.
int LogicalDriveMap(int drive1, int floppies) {
  if ((drive1 == 1 || drive1 == 2) && SingleDriveUsedAsB(floppies)) return 2;
  return 0;
}

// ---- The report ------------------------------------------------------------

bool g_report = false;

void Report(const char* format, auto... values) {
  if (!g_report) return;
  char line[128];
  std::snprintf(line, sizeof line, format, values...);
  program::Print(line);
}

ProcessorClass ClassOf(machine::Cpu cpu) {
  switch (cpu) {
    case machine::Cpu::k808X: return ProcessorClass::k808X;
    case machine::Cpu::k8018X: return ProcessorClass::k8018X;
    case machine::Cpu::k80286: return ProcessorClass::k80286;
    case machine::Cpu::k80386: break;
  }
  return ProcessorClass::k80386;
}

VideoAdapter AdapterOf(machine::Video video) {
  switch (video) {
    case machine::Video::CGA: return VideoAdapter::CGA;
    case machine::Video::EGA: return VideoAdapter::EGA;
    case machine::Video::MCGA: return VideoAdapter::MCGA;
    case machine::Video::PGA: return VideoAdapter::PGA;
    case machine::Video::VGA: return VideoAdapter::VGA;
    case machine::Video::MDA: return VideoAdapter::MDA;
    case machine::Video::HGC: return VideoAdapter::HGC;
    case machine::Video::HGCPLUS: return VideoAdapter::HGCPLUS;
    case machine::Video::HERCULESINCOLOR: return VideoAdapter::HERCULESINCOLOR;
  }
  return VideoAdapter::None;
}

void CountEntries(DriveTable& t) {
  t.presentCount = t.remoteCount = 0;
  for (const DriveEntry& e : t.entry) {
    if (e.kind != kAbsent) ++t.presentCount;
    if (e.kind == kRemote) ++t.remoteCount;
  }
}

// The removability of drives that did not answer, guessed from the
// diskette count f as DOS machines are built: diskettes first, then the
// hard disk C.
void GuessRemovability(DriveTable& t, int f) {
  auto present = [&](int i) { return t.entry[size_t(i)].kind != kAbsent; };
  auto fill = [&](int i, Removability r) {
    if (t.entry[size_t(i)].removability == kUnknown) t.entry[size_t(i)].removability = r;
  };
  if (f == 1) {
    // B is the phantom of the one diskette drive; what it answered stays.
    if (present(1) && t.presentCount > 0) --t.presentCount;
    t.entry[1].kind = kAbsent;
  } else if (f == t.presentCount) {
    for (int i = 1; i < 26; ++i)
      if (present(i)) fill(i, kRemovable);
  } else if (f == t.presentCount - 1 && present(2)) {
    fill(2, kFixed);
    if (present(1)) fill(1, kRemovable);
  } else if (f > 1 && present(1)) {
    fill(1, kRemovable);
  }
  for (int i = f > 0 ? f - 1 : 0; i < 26; ++i)
    if (present(i)) fill(i, kFixed);
}

}  // namespace

void BuildDriveTable(bool driveReport) {
  g_report = driveReport;
  const machine::MachineFacts& m = machine::Machine();
  MachineProfile& p = g_machine;
  DriveTable& t = p.drives;
  t = DriveTable{};

  // Diskette drives from the equipment word.
  const uint16_t equipment = EquipmentWord(m);
  p.floppyCount = (equipment & 1) ? ((equipment >> 6) & 3) + 1 : 0;
  Report("\nFloppy drives present? INT: 11 ax = %x", unsigned(equipment));
  const int f = p.floppyCount;

  // The current drive is there, also when it is A (the older DOS search
  // below passes it over).
  const int c = dos::CurrentDrive() - 'A';
  Report("\nFirst Physical Drive? INT: 21 Service: 19 ax = %x", unsigned(0x1900 | c));
  t.entry[size_t(c)].kind = kLocal;

  if (p.dosMajor > 3 || (p.dosMajor == 3 && p.dosMinor > 0)) {
    for (int i = 0; i < 26; ++i) {
      DriveEntry& e = t.entry[size_t(i)];
      Report("\n* Drive %c:", 'A' + i);
      const Registers r = RemoteQuery(i, f);
      Report("\nRemote drive? INT: 21 Service: 4409 ax = %x dx = %x carry = %x", unsigned(r.ax), unsigned(r.dx),
             unsigned(r.carry));
      const bool invalid = r.carry || (r.ax == 0x0300 && r.dx == 0x6000);
      if (invalid) {
        const uint16_t code = r.carry ? r.ax : 15;
        if (code == 1) e.kind = kLocal;
        else if (code == 15) e.kind = kAbsent;
      } else if (r.dx & 0x1000) {
        e.kind = kRemote;
      } else {
        e.kind = (r.dx & 0xC000) ? kLocal : kLocalNoAttributes;
      }
      if (e.kind == kLocal || e.kind == kLocalNoAttributes) {
        const Registers q = RemovableQuery(i, f);
        Report("\nRemoveable or fixed? ax = %x carry = %x", unsigned(q.ax), unsigned(q.carry));
        if (!q.carry && q.ax == 0) e.removability = kRemovable;
        else if (!q.carry && q.ax == 1) e.removability = kFixed;
      }
    }
  } else {
    // Older DOS: a drive exists when selecting it changes the current drive.
    int current = c;
    unsigned dx = 0;
    for (int i = 0; i < 26; ++i) {
      if (i == c) continue;
      Report("Current drive? INT: 21 Service = 19 ax = %x dx = %x", unsigned(0x1900 | current), dx);
      const int before = current;
      dx = unsigned(i);
      if (Answering(i, f)) current = i;
      if (current != before) t.entry[size_t(i)].kind = kLocalNoAttributes;
    }
  }

  CountEntries(t);
  t.entry[0].removability = kRemovable;
  if (t.remoteCount == 0) GuessRemovability(t, f);

  // A single diskette drive last used as B is present as B; A is absent
  // but stays marked removable.
  if (const int used = LogicalDriveMap(1, f); used != 0 && used != 1) {
    const int now = LogicalDriveMap(used, f);
    if (now > 0) {
      t.entry[size_t(now - 1)] = t.entry[0];
      t.entry[0].kind = kAbsent;
    }
  }
  g_report = false;
}

void GatherMachineProfile(bool driveReport) {
  const machine::MachineFacts& m = machine::Machine();
  MachineProfile& p = g_machine;
  p = MachineProfile{};

  p.coprocessor = m.coprocessor;
  p.processor = ClassOf(m.cpu);

  p.video = AdapterOf(m.video);
  ui::g_screen.colourDisplay = m.colourDisplay;

  p.enhancedKeyboard = m.enhancedKeyboard;

  p.dosMajor = uint32_t(m.dosMajor);
  p.dosMinor = uint32_t(m.dosMinor) / 10 * 10;

  BuildDriveTable(driveReport);

  // The Windows directory: where WIN.INI lies along the PATH.
  std::string found = script::FullPathTo("WIN.INI PathOnly");
  if (found.size() >= kWinIniName) found.resize(found.size() - kWinIniName);
  if (found.size() > kMostPathCharacters) found.resize(kMostPathCharacters);
  script::g_run.windowsDirectory = found;
}

void SetForcedDriveEntry(char letter, bool removable) {
  letter = base::AsciiUpper(letter);
  if (letter < 'A' || letter > 'Z') return;
  DriveTable& t = g_machine.drives;
  t.entry[size_t(letter - 'A')] = DriveEntry{kLocal, removable ? kRemovable : kFixed};
  CountEntries(t);
}

void AskForcedDriveKind(char letter) {
  constexpr int kMsgRemovableDrive = 56;
  SetForcedDriveEntry(letter, ui::AttentionYesNoBox(program::MessageLines(kMsgRemovableDrive, {std::string(1, letter)})));
}

}  // namespace tvx::system
