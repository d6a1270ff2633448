// The choice of the installation drive and directory: the drive list, the
// directory dialog, their option words and the creation of a directory path.
// The path rules, the creation of a directory path (CreatePath) and the
// directory tests the whole program uses are declared in
// system/directory_tests.h (included here).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "system/directory_tests.h"

namespace tvx::install {

// The option bits of DriveOptions.
enum DriveOption : uint16_t {
  kAllowNetwork = 0x0001,
  kAllowRam = 0x0002,
  kBernoulliAsFixed = 0x0004,
  kConfirmRam = 0x0008,
  kDisallowNetwork = 0x0010,
  kNoGray = 0x0020,
  kRequireFixed = 0x0040,
  kRequireNetwork = 0x0080,
  kRequireRam = 0x0100,
  kShowAdequateDrives = 0x0200,
  kShowDrivesWithSpace = 0x0400,
  kNoCreate = 0x0800,
  kNoRightsCheck = 0x1000,
};

// The state of the drive and directory choice. The chosen drive and the
// directory themselves live in script::g_run (installationDrive,
// installationDirectory).
struct LocationState {
  uint16_t driveOptions = 0;          // DriveOptions: gathered from the words, cleared after each choice
  bool directoryInquiryFlag = false;  // DirectoryInquiry on|off
};

extern LocationState g_location;

void ResetLocationState();

// The bit of one option word (compared without regard to case); 0 when the
// word is no option word.
uint16_t DriveOptionBit(std::string_view word);

// Lets the user pick the installation drive from the drive list, filtered and
// marked by g_location.driveOptions and the space needed. Sets
// g_run.installationDrive and makes [InstallationDirectory] that drive's root.
// Returns at once when the drive was forced on the command line (the options
// are then kept). No qualifying drive: message 27, then the program ends with
// the script's exit code. Clears the options at the end.
void ChooseDrive(uint32_t spaceNeeded);

// The installation directory dialog: proposes `proposedPath`, checks the
// answer against the drive options and the space needed, creates it unless
// NoCreate is set, and makes it [InstallationDirectory] (and its drive the
// installation drive). Clears the options at the end.
void ChooseDirectory(std::string_view proposedPath, uint32_t spaceNeeded);

// Registers DetermineInstallationDrive, DetermineInstallationDirectory and
// DirectoryInquiry.
void RegisterLocationCommands();

}  // namespace tvx::install
