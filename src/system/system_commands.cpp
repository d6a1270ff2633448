/*
 * Hooks two machine inquiries into the start sequence through start::g_startHooks; the drive
 * question takes its answer from ui::AskForcedDriveRemovable and records it with
 * SetForcedDriveEntry.
 */
#include "system/system_commands.h"

#include "start/start_hooks.h"
#include "system/machine_profile.h"
#include "ui/ui_setup.h"

namespace tvx::system {

namespace {

void AskForcedDriveKind(char drive) { SetForcedDriveEntry(drive, ui::AskForcedDriveRemovable(drive)); }

}  // namespace

void RegisterSystemCommands() {
  start::g_startHooks.gatherMachineProfile = &GatherMachineProfile;
  start::g_startHooks.askForcedDriveKind = &AskForcedDriveKind;
}

}  // namespace tvx::system
