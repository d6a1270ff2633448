#include "start/wiring.h"

#include "install/copy_engine.h"
#include "install/file_commands.h"
#include "install/file_queue.h"
#include "install/install_location.h"
#include "install/library.h"
#include "install/media.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "program/console.h"
#include "program/machine_profile.h"
#include "program/messages.h"
#include "program/national.h"
#include "program/start_hooks.h"
#include "program/start_state.h"
#include "script/assignments.h"
#include "script/command_support.h"
#include "script/control_flow.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "script/run_hooks.h"
#include "script/run_state.h"
#include "script/script_commands.h"
#include "script/script_state.h"
#include "sysfiles/device_rejection.h"
#include "sysfiles/line_buffer.h"
#include "sysfiles/modify_blocks.h"
#include "sysfiles/text_inquiries.h"
#include "system/conditions.h"
#include "system/external_programs.h"
#include "system/machine_profile.h"
#include "ui/boxes.h"
#include "ui/browse_commands.h"
#include "ui/button_commands.h"
#include "ui/critical_error.h"
#include "ui/dialog_commands.h"
#include "ui/keyboard.h"
#include "ui/menu_commands.h"
#include "ui/screen.h"
#include "ui/setting_commands.h"
#include "ui/text_commands.h"
#include "ui/text_entry.h"
#include "ui/trace_view.h"
#include "ui/ui_hooks.h"
#include "ui/windows.h"

namespace tvx::start {

namespace {

int FatalExitCodeNow() { return program::FatalExitCode(); }

}  // namespace

void WireProgram() {
  // The message module, first: any message may be shown from here on. Its
  // lines wrap to the pop-up width; a placeholder without its argument is
  // script error 999, reported as every script error is.
  program::MessageHooks& messages = program::g_messageHooks;
  messages.wrapWidth = &ui::PopupWrapWidth;
  messages.missingArgument = &script::ReportMissingMessageArgument;

  // The steps of the start sequence that other subsystems carry out, in
  // their order. The break handlers of step 7 are not needed here: Ctrl-C
  // and Ctrl-Break reach the program as keys.
  program::StartHooks& start = program::g_startHooks;
  start.gatherMachineProfile = &system::GatherMachineProfile;           // 4, and the "-q" report
  start.installCriticalErrorHandler = &ui::InstallCriticalErrorHandler;  // 6
  start.installBreakHandlers = nullptr;                                  // 7
  start.removeLeftoverScratchFiles = &install::RemoveDeadMapSwapFolders; // 8
  start.hideCursor = &ui::HideCursor;                                    // 9
  start.forceMonochrome = &ui::ForceMonochrome;                          // 13, "-m"
  start.takeScreen = &ui::TakeScreen;                                    // 15
  start.askForcedDriveKind = &system::AskForcedDriveKind;                // 16, ON DRIVE
  start.runInterpreter = &script::Run;                                   // 17
  // The steps of the exit cleanup, likewise.
  start.restoreScreen = &ui::RestoreDosScreen;                      // 1
  start.restoreBlinkingAndCursor = &ui::RestoreBlinkingAndCursor;   // 2
  start.restoreBreakVector = nullptr;                               // 6
  start.removeSwapFile = &install::RemoveMapSwapFile;               // 7
  // The platform's own: a fatal signal on the terminal ends with the code a
  // fatal stop would; what was drawn is shown before every delay; the
  // terminal's media key changes the disk in a drive holding media.
  display::SetFatalExitCodeSource(&FatalExitCodeNow);
  clock::SetDelayHook(&display::Flush);
  display::SetHostKeyHandler(&display::TakeMediaKey);

  // The screen code's calls upward: the run-time reports and the normal end
  // of the interpreter, a button procedure run from ReadKey, and the
  // critical-error box prepared once the screen is taken.
  ui::UiHooks& screen = ui::g_uiHooks;
  screen.scriptError = &script::ScriptErrorHere;
  screen.scriptProblem = &script::ScriptProblemHere;
  screen.normalEnd = &script::NormalEnd;
  screen.enterProcedure = &script::EnterButtonProcedure;
  screen.runProcedure = &script::RunButtonProcedure;
  screen.prepareCriticalErrorBox = &ui::PrepareCriticalErrorBox;

  // The interpreter's calls upward: the trace view, the library and the
  // notices at the start of the run, the examined text file and its search
  // forms, the file groups of the queue, and the boxes of its reports.
  script::RunHooks& run = script::g_runHooks;
  run.showTrace = &ui::ShowTrace;
  run.findLibrary = &install::FindAndLoadLibrary;
  run.allowNotices = &ui::AllowNotices;
  run.examining = &sysfiles::Examining;
  run.examinedLine = &sysfiles::ExaminedLine;
  run.textLineCount = &sysfiles::TextLineCount;
  run.pathLineNumber = &sysfiles::PathLineNumber;
  run.textSearch = &sysfiles::TextSearch;
  run.numberSearch = &sysfiles::NumberSearch;
  run.groupSize = &install::GroupSize;
  run.errorLines = &ui::ErrorLinesBox;
  run.promptBox = &ui::PromptBox;
  run.attentionYesNo = &ui::AttentionYesNoBox;

  // The conditions ask the separate library's map (FILEISINLIBRARY).
  system::g_conditionHooks.fileInSeparateLibrary = &install::FileIsInLibrary;

  // The dispatch table, command set by command set.
  script::ResetHandlers();
  script::RegisterScriptCommands();           // Beep, Delay, EndScript, SoLong, the switches
  script::RegisterAssignmentCommands();       // system and user variables, the counters
  script::RegisterControlFlowCommands();      // If, InCase, Procedure, Do, GoTo, ForceError
  ui::RegisterTextCommands();                 // .C .L .R .T, ClearScreen, GoToXY, PopUp, TextBox
  ui::RegisterSettingCommands();              // the Set… commands of the screen and the run
  ui::RegisterButtonCommands();               // LetButton
  ui::RegisterMenuCommands();                 // GetMenuChoice
  ui::RegisterDialogCommands();               // Dialog
  ui::RegisterBrowseCommands();               // BrowseFile
  install::RegisterQueueCommands();           // QueFiles, QueFileGroup, UnQue…
  install::RegisterCopyCommands();            // GetQuedFiles, SetReplacementInquiry
  install::RegisterMediaCommands();           // SetCurrentMediaTo, VerifyCorrectMedia
  install::RegisterFileCommands();            // CopyFiles, DeleteFiles, AppendFile …
  install::RegisterLocationCommands();        // DetermineInstallationDrive/Directory
  sysfiles::RegisterSysFileCommands();        // the Modify blocks and their modes
  sysfiles::RegisterTextInquiryCommands();    // ExamineTextFile, ForgetTextFile
  sysfiles::RegisterDeviceRejectionCommands();  // RejectActiveDevices
  system::RegisterExternalProgramCommands();  // DOSCommand, OSCommand, Run, ExitToDOS
}

void ResetProgramState() {
  // Start and messages.
  program::ResetStartState();
  program::ResetConsole();
  program::ResetMessages();
  program::ResetMachineProfile();
  program::SetUpNationalUpperCase();
  // The script and its run.
  script::ResetScriptState();
  script::ResetRunState();
  script::ResetControlFlowState();
  // The screen and the keys.
  ui::ResetScreenState();
  ui::ResetWindowState();
  ui::ResetBoxState();
  ui::ResetButtonTable();
  ui::ResetTextEntryState();
  ui::ResetScriptSettings();
  ui::ResetCriticalErrorState();
  dos::SetCriticalErrorHandler(nullptr);   // installed again by start step 6
  // File installation.
  install::ResetLibraryState();
  install::ResetFileQueue();
  install::ResetCopyEngineState();
  install::ResetFileCommandState();
  install::ResetLocationState();
  // System files.
  sysfiles::ResetSysFileState();
  sysfiles::ResetExaminedFile();
}

}  // namespace tvx::start
