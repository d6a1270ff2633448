// The checks of `tarvenix-pack check` and `build`: a script is loaded and
// compiled as the installer does, then every line is judged before the run
// by its command's own argument checks (script/static_check.h), and, with
// the product's manifest, the files it names are held against the files of
// the product. Each finding names its line and the number the installer
// would show there, so that a publisher can match what an end user sees.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pack/manifest.h"

namespace tvx::pack {

struct Finding {
  bool warning = false;
  uint32_t line = 0;   // 1-based as the installer counts; 0 for the whole script
  int shown = 0;       // the installer's number as it shows it (1025, 2010 …); 0: it shows none
  std::string text;
};

struct ScriptCheck {
  std::vector<Finding> findings;   // in line order
  // 0 without errors; otherwise the installer's own exit code when the
  // script does not get past loading and compiling (13 … 17, 31, 255), and
  // 31 for every error found beyond that.
  int status = 0;

  bool HasErrors() const { return status != 0; }
};

// Checks script text (as a script file holds it). With a product, its
// message catalogue gives the texts and its files are the ones the script
// may name.
ScriptCheck CheckScript(const std::vector<uint8_t>& text, const Manifest* product = nullptr);
// The same for a script file; one that cannot be opened is a finding of
// the whole script in the installer's words (message 132), with status 1.
ScriptCheck CheckScriptFile(const fs::path& path, const Manifest* product = nullptr);

// One line per finding on standard error:
// "FILE:LINE: error NNNN: text", "FILE:LINE: warning: text" …
void PrintFindings(std::string_view fileName, const ScriptCheck& check);

}  // namespace tvx::pack
