// The machine facts gathered once at start: processor and coprocessor,
// display adapter, enhanced keyboard, DOS version, the diskette count, the
// drive table and the Windows directory. The colour-display flag the adapter
// gives is the screen's (ui::g_screen.colourDisplay, cleared again by "-m");
// the ANSI flag is set by the screen take-over. They are read
// by the conditions, the drive and directory choice and the media checks,
// and never renewed (the ON DRIVE answer may overwrite one drive entry).
//
// The drive table is found as DOS finds it: the equipment word, the current
// drive, for each letter the remote-drive and removable-media device
// controls, then the guesses from the diskette count and the logical drive
// map. The platform answers those services from its drive mapping:
//   equipment word  bit 0 and bits 6-7: the diskette count (count - 1);
//                   bit 1: the coprocessor; bits 4-5: 10b colour 80x25,
//                   11b monochrome 80x25
//   current drive   AX = 19xxh, AL the drive (0 = A)
//   4409h remote    unmapped: carry, AX = 000Fh (invalid drive), DX = 0;
//                   remote: AX = 4409h, DX = 1000h; local: AX = 4409h,
//                   DX = 4000h (a driver with device control)
//   4408h media     AX = 0000h removable, 0001h fixed, no carry
//   440Eh map       0, except for a single diskette drive mapped only as B:
//                   there A answers as that drive and its map names B
//   select drive    succeeds for mapped letters
#pragma once

#include <array>
#include <cstdint>

namespace tvx::system {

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

// Gathers every fact in order; with driveReport the drive inquiry prints its
// report lines on standard output while it runs. [WindowsDirectory] gets
// the directory of the WIN.INI found along the PATH (empty when none is).
void GatherMachineProfile(bool driveReport);

// Builds the drive table alone (step 5 of the gathering).
void BuildDriveTable(bool driveReport);

// The ON DRIVE answer: the drive becomes local, removable or fixed.
void SetForcedDriveEntry(char letter, bool removable);

}  // namespace tvx::system
