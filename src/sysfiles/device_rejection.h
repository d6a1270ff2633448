// The RejectActiveDevices block: the body lines name device drivers (or
// parts of their file names); when a DEVICE line of CONFIG.SYS on the boot
// drive names any of them, the found names are shown and the user decides
// whether to go on. Only CONFIG.SYS is read; it is never changed.
#pragma once

#include <string>
#include <vector>

namespace tvx::sysfiles {

inline constexpr size_t kMostDeviceNames = 20;
inline constexpr size_t kDeviceNameLength = 12;

struct DeviceName {
  std::string name;   // upper case, at most 12 characters
  bool found = false;
};

// Marks every name that occurs in a DEVICE line ("DEVICE=" or "DEVICE ="
// once blanks are folded and the line upper-cased, at most its first 255
// characters) of the CONFIG.SYS text, where every carriage return ends a
// line.
void MarkActiveDevices(std::string_view configText, std::vector<DeviceName>& names);

// The ten lines that list the found names: five spaces, then the name at
// table position p < 10 on line p, and the name at position p >= 10 in a
// second column of line p - 10.
std::vector<std::string> DeviceDisplayLines(const std::vector<DeviceName>& names);

// The block opener's command; it passes over its body itself.
void RejectActiveDevices();

void RegisterDeviceRejectionCommands();

}  // namespace tvx::sysfiles
