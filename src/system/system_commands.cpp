#include "system/system_commands.h"

#include "program/start_hooks.h"
#include "system/machine_profile.h"
#include "ui/ui_setup.h"

namespace tvx::system {

namespace {

void AskForcedDriveKind(char drive) { SetForcedDriveEntry(drive, ui::AskForcedDriveRemovable(drive)); }

}  // namespace

void RegisterSystemCommands() {
  program::g_startHooks.gatherMachineProfile = &GatherMachineProfile;
  program::g_startHooks.askForcedDriveKind = &AskForcedDriveKind;
}

}  // namespace tvx::system
