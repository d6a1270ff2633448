// The Set… commands of the screen settings and the interface switches, and
// the settings whose values other parts of the program read: the read-only
// inquiry of the copy engine, the create-directory signal and the support
// information that ForceError shows.
#pragma once

#include <string>
#include <vector>

namespace tvx::ui {

struct ScriptSettings {
  bool readOnlyInquiry = true;                  // SetReadOnlyInquiry: ask before replacing a read-only file
  bool createDirectorySignal = true;            // SetCreateDirectorySignal: validated, not used
  std::vector<std::string> supportInformation;  // SetSupportInformation: up to 10 lines as written; empty: none
};

extern ScriptSettings g_scriptSettings;

void ResetScriptSettings();

// Installs the handlers of the Set… commands in the dispatch table, with
// their argument checks.
void RegisterSettingCommands();

}  // namespace tvx::ui
