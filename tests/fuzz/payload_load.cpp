// Arbitrary program-file bytes through the loader in memory: trailer
// location, message module, block markers, script unscrambling, splitting
// and compilation. A first byte with the low bit set feeds the rest as a
// plain script text instead, so the splitter and the compiler see arbitrary
// lines too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/exit.h"
#include "script/compiler.h"
#include "script/script_state.h"
#include "start/console.h"
#include "start/loader.h"
#include "start/messages.h"
#include "start/start_state.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static std::string sink;
  sink.clear();
  script::g_script = script::ScriptState{};
  start::g_start = start::StartState{};
  start::g_console = start::ConsoleState{};
  start::g_console.capture = &sink;
  start::g_messages = start::MessageModule{};
  start::g_messageHooks = start::MessageHooks{};

  const bool plainScript = data[0] & 1;
  formats::MemoryFile file({data + 1, size - 1});
  try {
    if (plainScript) {
      start::ReadScriptText(file, 0, file.Size(), false);
      script::CompileScript();
    } else {
      start::LocateBlocks(file);
      if (start::g_start.scriptInProgram) {
        start::ReadScriptText(file, start::ScriptTextStart(), start::ScriptTextLength(), true);
        script::CompileScript();
      }
    }
  } catch (const base::ExitProgram&) {
  }
  return 0;
}
