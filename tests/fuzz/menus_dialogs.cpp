// Menus, dialogs, BrowseFile and the trace view with outside input: the
// first byte of the input counts the keys that follow (each byte picks one
// key), the rest is a script run behind a fixed DefineVariables block with
// the program's commands (no host program is run). A run may end in any way the program ends (out of
// keys, a script error, a normal end) but never crash or touch memory it
// does not own.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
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
#include "ui/critical_error.h"
#include "ui/screen.h"

namespace {

const char kDeclarations[] =
    "DefineVariables\r\n"
    "Number [N] := 5\r\n"
    "Text [S] := \"  Full   install \"\r\n"
    "Directory [D] := C:\\APPS\r\n"
    "Logical [L] := yes\r\n"
    "EndDefineVariables\r\n";

const char* const kKeys[] = {"Enter", "Esc",  "Up",  "Down", "Left", "Right", "PgUp", "PgDn", "Home",
                             "End",   "Space", "Backspace", "Del", "F10", "F1", "Ctrl+X", "Ctrl+C",
                             "a",     "I",    "1",   "\"\\\\\"", ":",  "Y",   "N",   "\"c:\\\\x\""};

bool SetUpOnce() {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "tarvenix-fuzz-menus";
  std::filesystem::create_directories(root / "c");
  std::ofstream(root / "c" / "README.TXT") << "one\r\ntwo\rthree " << std::string(100, 'x') << "\r\nrest";
  const std::string drives = "C=" + (root / "c").string() + ";A=" + (root / "nodisk").string() + ",removable";
  setenv("TARVENIX_DRIVES", drives.c_str(), 1);
  setenv("TARVENIX_DISPLAY", "headless", 1);
  setenv("TARVENIX_DELAY_SCALE", "0", 1);
  unsetenv("TARVENIX_SCREEN_LOG");
  unsetenv("TARVENIX_SCREEN_DUMP");
  tvx::dos::InitDrives("");
  tvx::env::InitEnvironment();
  fuzz::WireProgram();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUpOnce();
  (void)ready;
  if (size == 0) return 0;
  const size_t keyCount = std::min<size_t>(data[0], size - 1);
  std::string keys;
  for (size_t i = 0; i < keyCount; ++i) keys += std::string(kKeys[data[1 + i] % std::size(kKeys)]) + " ";
  setenv("TARVENIX_KEYS", keys.c_str(), 1);
  data += 1 + keyCount;
  size -= 1 + keyCount;

  std::string sink;
  fuzz::FreshProgram(sink);
  tvx::display::Init();
  tvx::ui::InstallCriticalErrorHandler();
  try {
    tvx::script::ScriptTextSplitter splitter(tvx::script::g_script.lines);
    splitter.Feed(reinterpret_cast<const uint8_t*>(kDeclarations), sizeof kDeclarations - 1);
    splitter.Feed(data, size);
    splitter.Finish();
    tvx::script::CompileScript();
    tvx::ui::TakeScreen();
    tvx::script::Run();
  } catch (const tvx::base::ExitProgram&) {
  }
  return 0;
}
