// Gathering the machine facts once at start (program/machine_profile.h):
// processor and coprocessor, display adapter, enhanced keyboard, DOS
// version, the diskette count, the drive table and the Windows directory.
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

#include "program/machine_profile.h"

namespace tvx::system {

// Gathers every fact in order; with driveReport the drive inquiry prints its
// report lines on standard output while it runs. [WindowsDirectory] gets
// the directory of the WIN.INI found along the PATH (empty when none is).
void GatherMachineProfile(bool driveReport);

// Builds the drive table alone (step 5 of the gathering).
void BuildDriveTable(bool driveReport);

// The ON DRIVE answer: the drive becomes local, removable or fixed.
void SetForcedDriveEntry(char letter, bool removable);

// Start step 16: asks message 56 about the forced drive with the pop-up
// attribute replaced by the attention attribute, and records the answer
// (Yes: removable) in the drive table.
void AskForcedDriveKind(char letter);

}  // namespace tvx::system
