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
//   key # itself is written "#").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::display {

// `count` presses of one key.
struct ScriptedKey {
  uint16_t code = 0;
  bool typedAhead = false;
  uint32_t count = 1;
};

// Parses a key script. `source` names where it came from in error messages
// (for example "TARVENIX_KEYS"). Throws ConfigError naming the bad token.
std::vector<ScriptedKey> ParseKeyScript(std::string_view text, std::string_view source);

// The key code of a named key ("Enter", "F1", "Ctrl+X" …), or 0.
uint16_t KeyCodeByName(std::string_view name);

// The token a key script writes for one press of a key (with ~ when typed
// ahead): its name, its character, or its code.
std::string KeyScriptToken(uint16_t code, bool typedAhead);

}  // namespace tvx::display
