// The machine inquiries in the start sequence: the machine profile (step 4,
// with the drive report of "-q") and the ON DRIVE answer recorded in the
// drive table (step 16).
#pragma once

namespace tvx::system {

// Installs them as start steps (start calls it once).
void RegisterSystemCommands();

}  // namespace tvx::system
