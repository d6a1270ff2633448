#include "platform/terminfo.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <cstring>

#include "platform/display.h"

namespace tvx::display::terminfo {

namespace {

// A terminfo string capability without its padding marks ("$<5>"), or
// empty when absent.
std::string String(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close) { p = close; continue; }
    }
    out += *p;
  }
  return out;
}

// Replaces the common form by the terminal's own; a capability the terminal
// lacks leaves the common form, or nothing when allowEmpty.
void Take(std::string& field, const char* name, bool allowEmpty = false) {
  std::string s = String(name);
  if (!s.empty() || allowEmpty) field = std::move(s);
}

struct KeyCap {
  const char* name;
  uint16_t code;
};

constexpr KeyCap kKeyCaps[] = {
    {"kcuu1", kKeyUp},     {"kcud1", kKeyDown},  {"kcub1", kKeyLeft},  {"kcuf1", kKeyRight},
    {"khome", kKeyHome},   {"kend", kKeyEnd},    {"kpp", kKeyPgUp},    {"knp", kKeyPgDn},
    {"kich1", kKeyInsert}, {"kdch1", kKeyDelete}, {"kcbt", kKeyShiftTab}, {"kent", kKeyEnter},
    {"kf1", kKeyF1},   {"kf2", kKeyF2},   {"kf3", kKeyF3},   {"kf4", kKeyF4},
    {"kf5", kKeyF5},   {"kf6", kKeyF6},   {"kf7", kKeyF7},   {"kf8", kKeyF8},
    {"kf9", kKeyF9},   {"kf10", kKeyF10}, {"kf11", kKeyF11}, {"kf12", kKeyF12},
};

}  // namespace

Facts Load(int fd) {
  Facts f;
  int error = 0;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return f;
  if (setupterm(term, fd, &error) != OK) return f;
  f.found = true;
  int colours = tigetnum("colors");
  f.colours = colours > 0 ? colours : 0;
  // Terminals that announce full colour handle the bright colours too.
  if (const char* ct = std::getenv("COLORTERM"); ct && *ct && f.colours >= 8 && f.colours < 16)
    f.colours = 16;
  // A terminal without an alternate screen is used as it is.
  Take(f.enterAlternate, "smcup", true);
  Take(f.leaveAlternate, "rmcup", true);
  Take(f.keypadOn, "smkx", true);
  Take(f.keypadOff, "rmkx", true);
  Take(f.wrapOff, "rmam");
  Take(f.wrapOn, "smam");
  Take(f.cursorOn, "cnorm");
  Take(f.attributesOff, "sgr0");
  Take(f.ring, "bel");
  for (const KeyCap& k : kKeyCaps) {
    std::string s = String(k.name);
    if (s.size() >= 2 && s[0] == '\x1b') f.keys.emplace_back(std::move(s), k.code);
  }
  del_curterm(cur_term);
  return f;
}

}  // namespace tvx::display::terminfo
