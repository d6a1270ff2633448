/*
 * Entry point that lets the subsystems register themselves and then hands the arguments to
 * start::Main, whose result becomes the exit code.
 */
#include "install/copy_engine.h"
#include "install/file_commands.h"
#include "install/file_queue.h"
#include "install/install_location.h"
#include "install/library.h"
#include "install/media.h"
#include "script/control_flow.h"
#include "script/script_commands.h"
#include "start/program.h"
#include "sysfiles/device_rejection.h"
#include "sysfiles/modify_blocks.h"
#include "sysfiles/text_inquiries.h"
#include "system/external_programs.h"
#include "system/system_commands.h"
#include "ui/screen_commands.h"

int main(int argc, char** argv) {
  // Each subsystem installs its commands and its steps of start and exit.
  tvx::script::RegisterScriptCommands();
  // A new subsystem adds its call to this list, ahead of the return.
  tvx::script::RegisterControlFlowCommands();
  tvx::ui::RegisterScreenCommands();
  tvx::system::RegisterSystemCommands();
  tvx::system::RegisterExternalProgramCommands();
  tvx::install::RegisterLibraryHooks();
  tvx::install::RegisterMediaCommands();
  tvx::install::RegisterLocationCommands();
  tvx::install::RegisterQueueCommands();
  tvx::install::RegisterCopyCommands();
  tvx::install::RegisterFileCommands();
  tvx::sysfiles::RegisterSysFileCommands();
  tvx::sysfiles::RegisterTextInquiryCommands();
  tvx::sysfiles::RegisterDeviceRejectionCommands();
  // Comes last because the start sequence runs inside this call; anything registered after it
  // would come too late for the whole run.
  return tvx::start::Main(argc, argv);
}
