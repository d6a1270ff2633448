#include "start/program.h"

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/exit.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/journal.h"
#include "platform/journal_undo.h"
#include "platform/machine.h"
#include "platform/run_files.h"
#include "program/console.h"
#include "program/national.h"
#include "program/start_hooks.h"
#include "program/start_state.h"
#include "script/compiler.h"
#include "script/run_state.h"
#include "start/command_line.h"
#include "start/exit_cleanup.h"
#include "start/loader.h"

namespace tvx::start {

namespace {

// The start sequence. Returns only when there is no interpreter to hand
// over to; otherwise the program ends by ExitProgram.
void StartSequence(const std::vector<std::string>& args) {
  program::StartState& s = program::g_start;
  const program::StartHooks& hooks = program::g_startHooks;
  const machine::MachineFacts& facts = machine::Machine();

  // 1-3: arguments, program path and name, command-line slots.
  ScanArgumentsFirst(args);
  s.programPath = facts.dosMajor >= 3 ? dos::ProgramPath() : std::string("TARVENIX.EXE");
  s.programBaseName = ProgramBaseNameOf(s.programPath);
  FillCommandLineSlots(args);

  // 4-5: machine facts; the drive report ends the program here.
  if (hooks.gatherMachineProfile) hooks.gatherMachineProfile(s.driveReportMode);
  if (s.driveReportMode) program::FatalStop();

  // 6-8: handlers, national upper case (no country table is offered on this
  // platform), and from here on every exit runs the cleanup.
  if (facts.dosMajor < 10 && hooks.installCriticalErrorHandler) hooks.installCriticalErrorHandler();
  if (hooks.installBreakHandlers) hooks.installBreakHandlers();
  program::SetUpNationalUpperCase();
  RegisterExitCleanup();
  // The files of this run go at every exit, a fatal signal included; those
  // a killed run left behind go now.
  platform::InstallRunFileSignalHandlers();
  if (hooks.removeLeftoverScratchFiles) hooks.removeLeftoverScratchFiles();

  // 9-10
  if (hooks.hideCursor) hooks.hideCursor();
  if (!s.versionOnly) program::Print("\n" + s.programBaseName + "\n");

  // 11-14: the script, its compilation, the informational switches, a bad
  // ON DRIVE letter.
  LoadScript(!s.versionOnly);
  script::CompileScript();
  ScanArgumentsSecond(args, hooks.forceMonochrome);
  ReportBadDriveLetter();

  // 15-17: the screen and the interpreter.
  if (!hooks.runInterpreter) return;
  program::FlushConsole();
  if (hooks.takeScreen) hooks.takeScreen();
  if (s.installDriveForced) {
    s.screenTaken = true;
    if (hooks.askForcedDriveKind) hooks.askForcedDriveKind(s.forcedInstallDrive);
  }
  hooks.runInterpreter();
}

// --help and --version: answered before any setting is read, so that they
// work whatever the environment holds. Returns the exit status when one of
// them (or a misused long option) ends the program.
std::optional<int> AnswerLongOptions(const std::vector<std::string>& hostArgs) {
  const LongOptionScan scan = ScanLongOptions(hostArgs);
  if (!scan.error.empty()) {
    std::fprintf(stderr, "tarvenix: %s (see --help)\n", scan.error.c_str());
    return 255;
  }
  if (scan.used.empty()) return std::nullopt;
  const std::string& path = hostArgs.empty() ? std::string() : hostArgs[0];
  const std::string name = path.substr(path.find_last_of('/') + 1);
  switch (scan.used.front().option) {
    case LongOption::kHelp: std::fputs(LongHelpText(name.empty() ? "tarvenix" : name).c_str(), stdout); break;
    case LongOption::kVersion: std::fputs(LongVersionText(ProgramBaseNameOf(name)).c_str(), stdout); break;
    case LongOption::kUndo: {
      const int status = journal::Undo(scan.used.front().value, "tarvenix", stdout, stderr);
      std::fflush(stdout);
      return status;
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 255;
}

}  // namespace

int Main(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerLongOptions(std::vector<std::string>(argv, argv + argc)))
    return *answered;

  // The settings come first: a malformed one stops the program before
  // anything else happens.
  try {
    dos::InitDrives(dos::LocateHostProgram(argc > 0 ? argv[0] : ""));
    machine::InitMachine();
    clock::DelayScale();
    display::Init();
    // Last: the journal's first line names the drives.
    journal::Init();
  } catch (const base::ConfigError& e) {
    std::fprintf(stderr, "tarvenix: %s\n", e.what());
    return 255;
  }

  // The DOS side sees the arguments in code page 437.
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(dos::DosText(argv[i]));

  int code = 0;
  try {
    StartSequence(args);
  } catch (const base::ExitProgram& e) {
    code = e.code;
  } catch (const std::bad_alloc&) {
    program::g_start.outOfMemory = true;
    code = program::FatalExitCode();
  }
  try {
    RunExitCleanup();
  } catch (const base::ExitProgram&) {
  } catch (const std::bad_alloc&) {
  }
  program::FlushConsole();
  // The journal's last line, and where the files went.
  const uint8_t completion = script::g_run.completionStatus;
  journal::FinishRun(code & 0xFF, completion == script::kFinished     ? journal::Completion::kFinished
                                  : completion == script::kUnfinished ? journal::Completion::kUnfinished
                                                                      : journal::Completion::kDontCare);
  // The runtime started on its own: say what it is and how it gets an
  // installation to carry.
  if (program::g_start.trailerMissing)
    std::fputs("tarvenix: this is the Tarvenix " TARVENIX_VERSION " installer runtime with no installation"
               " appended; a program file is made with: tarvenix-pack build product.toml\n",
               stderr);
  return code & 0xFF;
}

}  // namespace tvx::start
