// If conditions as outside input: the first line of the input becomes the
// condition of an If, which is evaluated on a posed machine with a variable
// of each kind. It may be true, false or a script error, but never crash or
// touch memory it does not own.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/exit.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/environment.h"
#include "platform/machine.h"
#include "program_setup.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/run_state.h"
#include "script/script_state.h"
#include "script/script_text.h"
#include "system/conditions.h"
#include "system/machine_profile.h"
#include "ui/critical_error.h"

namespace {

// The last line also ends in CR LF, so that the If appended behind the block starts a line of its
// own.
const char kDeclarations[] =
    "DefineVariables\r\n"
    "Number [N] := 5\r\n"
    "Text [S] := \"x y\"\r\n"
    "Directory [D] := C:\\APPS\r\n"
    "Logical [L] := yes\r\n"
    "EndDefineVariables\r\n";

// Runs once per process, as the initializer of a static, hence the bool result. The folder "none"
// behind drive B is not created here, and N shares the folder of C.
bool SetUpOnce() {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "tarvenix-fuzz-cond";
  std::filesystem::create_directories(root / "c");
  std::filesystem::create_directories(root / "a");
  const std::string drives = "C=" + (root / "c").string() + ";A=" + (root / "a").string() +
                             ",removable,label=DISK1,total=1457664;B=" + (root / "none").string() +
                             ",removable;N=" + (root / "c").string() + ",remote,ram";
  setenv("TARVENIX_DRIVES", drives.c_str(), 1);
  setenv("TARVENIX_MACHINE", "dos=5.0;video=HGC;ems=4.0;emspages=12", 1);
  setenv("TARVENIX_DISPLAY", "headless", 1);
  setenv("TARVENIX_DELAY_SCALE", "0", 1);
  tvx::dos::InitDrives("");
  tvx::machine::InitMachine();
  tvx::env::InitEnvironment();
  fuzz::WireProgram();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUpOnce();
  (void)ready;
  std::string condition(reinterpret_cast<const char*>(data), size);
  // Cutting at the first CR, LF or 0x1A keeps the input from adding script lines of its own:
  // "[L]\nX" leaves "[L]". Without such a byte the whole input stays, NUL bytes included.
  condition = condition.substr(0, condition.find_first_of("\r\n\x1a"));
  if (condition.size() > 400) condition.resize(400);
  const std::string text = std::string(kDeclarations) + "If " + condition + "\r\nEndIf\r\n";

  std::string sink;
  fuzz::FreshProgram(sink);
  tvx::ui::InstallCriticalErrorHandler();
  tvx::system::GatherMachineProfile(false);
  // A script error that ends the program by ExitProgram ends just this input, and the process is
  // free to take the next; other exceptions are not caught.
  try {
    tvx::script::ScriptTextSplitter splitter(tvx::script::g_script.lines);
    splitter.Feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    splitter.Finish();
    tvx::script::CompileScript();
    tvx::script::ScriptLine* line = tvx::script::g_script.lines.head;
    // An empty list or another command at the head is passed over without evaluating anything.
    if (line && line->commandId == tvx::script::cmd::If) {
      // EvaluateCondition takes no arguments, so its line reaches it through shared state: the
      // current line and number are set and the arguments split beforehand, as the interpreter's
      // Run is not called here.
      tvx::script::CurrentLine = line;
      tvx::script::CurrentLineNumber = line->lineNumber;
      tvx::script::SplitArguments(*line);
      (void)tvx::system::EvaluateCondition();
    }
  } catch (const tvx::base::ExitProgram&) {
  }
  return 0;
}
