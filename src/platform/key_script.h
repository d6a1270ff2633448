// Key scripts of the headless display: the keys an unattended run presses.
//
// Tokens are separated by blanks, commas or line ends:
//   Enter Esc Space Backspace Tab Up Down Left Right Home End PgUp PgDn Del
//   Ins F1 … F12, Ctrl+A … Ctrl+Z (also CtrlA … CtrlZ), a single printable
//   character (code page 437 glyphs may be written in UTF-8), "text" (each
//   character in turn; \" and \\ inside, any other backslash is itself),
//   KEY*N (the key, or the text, N times), 0xHHHH (a key by its code, for
//   keys without a name), and a leading ~ for keys typed ahead while the
//   program was busy. Names are matched without regard to case. A # where a
//   token would begin starts a comment that runs to the end of the line (the
//   key # itself is written "#"). Media:A=2 is no key: when the program next
//   waits for a key, it puts medium 2 into drive A first; the key that
//   follows is pressed then.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::display {

// `count` presses of one key, or (code 0) a medium put into a drive.
struct ScriptedKey {
  uint16_t code = 0;
  bool typedAhead = false;
  uint32_t count = 1;
  char mediaDrive = 0;   // Media:A=2: 'A' (upper case) and 2 (from 1)
  uint16_t medium = 0;
};

// Parses a key script. `source` names where it came from in error messages
// (for example "TARVENIX_KEYS"). Throws ConfigError naming the bad token.
std::vector<ScriptedKey> ParseKeyScript(std::string_view text, std::string_view source);

// The key code of a named key ("Enter", "F1", "Ctrl+X" …), or 0.
uint16_t KeyCodeByName(std::string_view name);

// The token that presses a key once: its name ("Enter", "F1", "Ctrl+X"),
// the character as UTF-8 ("a", "é", a text for "," "\"" and "#"), or its
// code ("0x5400") for a key without either. A leading ~ types it ahead.
std::string KeyName(uint16_t code);

// Reads and parses a key script file; `source` begins the error messages.
std::vector<ScriptedKey> ReadKeyScriptFile(const std::string& path, std::string_view source);

// The keys a headless run presses: TARVENIX_KEYS, then the keys of the file
// TARVENIX_KEYS_FILE names. Nothing when neither is set. Throws ConfigError.
std::optional<std::vector<ScriptedKey>> KeyScriptOfSettings();

}  // namespace tvx::display
