// What the terminfo database says about the terminal ($TERM):
// its colours, the strings that set it up and restore it, the keys it sends.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tvx::display::terminfo {

struct Facts {
  bool found = false;  // TERM is known to terminfo
  int colours = 8;     // 0 when the terminal has none
  // Each string holds the terminal's own form, or the common ANSI one.
  std::string enterAlternate = "\x1b[?1049h", leaveAlternate = "\x1b[?1049l";
  std::string keypadOn = "\x1b[?1h\x1b=", keypadOff = "\x1b[?1l\x1b>";
  std::string wrapOff = "\x1b[?7l", wrapOn = "\x1b[?7h";
  std::string cursorOn = "\x1b[?25h", attributesOff = "\x1b[0m";
  std::string ring = "\a";  // the bell
  std::vector<std::pair<std::string, uint16_t>> keys;  // key string → key code
};

// Reads the entry of $TERM for the terminal on `fd`; falls back to the
// common forms when TERM is unset or unknown.
Facts Load(int fd);

}  // namespace tvx::display::terminfo
