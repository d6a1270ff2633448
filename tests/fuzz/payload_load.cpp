// Arbitrary program-file bytes through the loader in memory: trailer
// location, message module, block markers, script unscrambling, splitting
// and compilation. A first byte with the low bit set feeds the rest as a
// plain script text instead, so the splitter and the compiler see arbitrary
// lines too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/exit.h"
#include "program/start_state.h"
#include "program_setup.h"
#include "script/compiler.h"
#include "script/script_state.h"
#include "script/script_text.h"
#include "start/loader.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const bool wired = (fuzz::WireProgram(), true);
  (void)wired;
  static std::string sink;
  fuzz::FreshProgram(sink);

  const bool plainScript = data[0] & 1;
  formats::MemoryFile file({data + 1, size - 1});
  try {
    if (plainScript) {
      script::ReadScriptText(file, 0, file.Size(), false);
      script::CompileScript();
    } else {
      start::LocateBlocks(file);
      if (program::g_start.scriptInProgram) {
        script::ReadScriptText(file, start::ScriptTextStart(), start::ScriptTextLength(), true);
        script::CompileScript();
      }
    }
  } catch (const base::ExitProgram&) {
  }
  return 0;
}
