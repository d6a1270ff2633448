// The machine facts gathered once at start: processor and coprocessor,
// display adapter, enhanced keyboard, DOS version, the diskette count and
// the drive table. The colour-display flag the adapter gives is the
// screen's (ui::g_screen.colourDisplay, cleared again by "-m"); the ANSI flag
// is set by the screen take-over. They are read by the conditions, the
// drive and directory choice, the dialogs and the media checks, and never
// renewed (the ON DRIVE answer may overwrite one drive entry). The machine
// inquiries gather them (system/machine_profile.h).
#pragma once

#include <array>
#include <cstdint>

namespace tvx::program {

enum class ProcessorClass : uint8_t { k808X, k8018X, k80286, k80386, k80486 };
enum class VideoAdapter : uint8_t { None, CGA, EGA, MCGA, PGA, VGA, MDA, HGC, HGCPLUS, HERCULESINCOLOR };

enum DriveKind : uint8_t { kAbsent = 0, kLocal = 1, kLocalNoAttributes = 2, kRemote = 3 };
enum Removability : uint8_t { kUnknown = 0, kRemovable = 1, kFixed = 2 };

struct DriveEntry {
  DriveKind kind = kAbsent;
  Removability removability = kUnknown;
};

struct DriveTable {
  std::array<DriveEntry, 26> entry{};   // A … Z
  uint16_t presentCount = 0;
  uint16_t remoteCount = 0;

  // The entry of a letter (either case); nullptr for anything else.
  const DriveEntry* Of(char letter) const;
};

struct MachineProfile {
  ProcessorClass processor = ProcessorClass::k80386;
  bool coprocessor = false;
  VideoAdapter video = VideoAdapter::None;
  bool enhancedKeyboard = false;
  uint32_t dosMajor = 0;
  uint32_t dosMinor = 0;          // cut down to tens
  int floppyCount = 0;
  DriveTable drives;
};

extern MachineProfile g_machine;

// Nothing gathered yet.
void ResetMachineProfile();

}  // namespace tvx::program
