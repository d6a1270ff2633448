/*
 * Holds the one global machine profile and finds a drive's entry by letter, 'c' and 'C' both
 * giving entry[2].
 */
#include "program/machine_profile.h"

#include "base/text_util.h"

namespace tvx::program {

MachineProfile g_machine;

void ResetMachineProfile() { g_machine = MachineProfile{}; }

const DriveEntry* DriveTable::Of(char letter) const {
  letter = base::AsciiUpper(letter);
  if (letter < 'A' || letter > 'Z') return nullptr;
  return &entry[size_t(letter - 'A')];
}

}  // namespace tvx::program
