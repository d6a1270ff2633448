// Distribution disks: making sure the disk whose part of the library is
// needed is in the source drive ([InstallFromDrive]) and opening its
// library file, and the two script commands about media,
// SetCurrentMediaTo and VerifyCorrectMedia.
#pragma once

namespace tvx::install {

// Returns true once disk m's library file is open (asking for the disk on a
// removable source drive until it is recognised), false when m is not a disk
// of the map. A library file that cannot be opened once the disk was
// accepted is reported with message 187 and ends the program.
bool SelectDisk(unsigned disk);

// Installs SetCurrentMediaTo and VerifyCorrectMedia (start calls it once).
void RegisterMediaCommands();

}  // namespace tvx::install
