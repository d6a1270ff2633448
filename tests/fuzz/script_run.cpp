// Scripts as outside input: any text behind a fixed DefineVariables block is
// loaded, compiled and run with the program's commands (no host program is
// run), the assignments and the expansion, the screen not taken. A run may end in any way the program ends (a script error,
// a normal end, past the last line) but never crash, hang or touch memory
// it does not own.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/exit.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/environment.h"
#include "program_setup.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/script_state.h"
#include "script/script_text.h"

namespace {

const char kDeclarations[] =
    "DefineVariables\r\n"
    "Number [N] := 5\r\n"
    "Text [S] := \"x[T]y\"\r\n"
    "Text [T] := [S]\r\n"
    "Text [U] := [U]\r\n"
    "Directory [D] := C:\\APPS\r\n"
    "Logical [L] := yes\r\n"
    "EndDefineVariables\r\n";

bool SetUpOnce() {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "tarvenix-fuzz-c";
  std::filesystem::create_directories(root);
  setenv("TARVENIX_DRIVES", ("C=" + root.string()).c_str(), 1);
  setenv("TARVENIX_DISPLAY", "headless", 1);
  setenv("TARVENIX_DELAY_SCALE", "0", 1);
  setenv("TARVENIX_KEYS", "Y*8", 1);
  tvx::dos::InitDrives("");
  tvx::env::InitEnvironment();
  fuzz::WireProgram();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUpOnce();
  (void)ready;
  std::string sink;
  fuzz::FreshProgram(sink);
  tvx::display::Init();
  try {
    tvx::script::ScriptTextSplitter splitter(tvx::script::g_script.lines);
    splitter.Feed(reinterpret_cast<const uint8_t*>(kDeclarations), sizeof kDeclarations - 1);
    splitter.Feed(data, size);
    splitter.Finish();
    tvx::script::CompileScript();
    tvx::script::Run();
  } catch (const tvx::base::ExitProgram&) {
  }
  return 0;
}
