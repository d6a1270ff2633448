/*
 * Turns the colour words of scripts into attribute words, the foreground in bits 8 to 11 and the
 * background in bits 12 to 15. ParseAttribute raises a script error for a bad word, while
 * RecogniseAttribute only measures one and answers 0. ResolveAttribute settles the monochrome and
 * named cases first and parses what is left.
 */
#include "ui/attributes.h"

#include <string>

#include "base/text_util.h"
#include "ui/ui_hooks.h"

namespace tvx::ui {

const char* const kColourNames[16] = {"BLACK", "BLUE",     "GREEN",      "CYAN",      "RED",       "MAGENTA",
                                      "BROWN", "LIGHTGRAY", "DARKGRAY",  "LIGHTBLUE", "LIGHTGREEN", "LIGHTCYAN",
                                      "LIGHTRED", "LIGHTMAGENTA", "YELLOW", "WHITE"};

const char* const kMixedColourNames[16] = {"Black", "Blue",     "Green",      "Cyan",      "Red",       "Magenta",
                                           "Brown", "LightGray", "DarkGray",  "LightBlue", "LightGreen", "LightCyan",
                                           "LightRed", "LightMagenta", "Yellow", "White"};

namespace {

constexpr int kBadAttribute = 107;

int ColourNumber(std::string_view upperName) {
  for (int i = 0; i < 16; ++i)
    if (upperName == kColourNames[i]) return i;
  return -1;
}

// Length of the first mixed-case name matching the start of the text.
size_t MatchColourAt(std::string_view text) {
  // No name is the beginning of another, so the order of the table cannot change the match.
  for (const char* name : kMixedColourNames)
    if (base::StartsWithNoCase(text, name)) return std::string_view(name).size();
  return 0;
}

}  // namespace

AttributeWord ParseAttribute(std::string_view text) {
  if (!g_screen.colourDisplay) return 0x0700;
  std::string upper(text);
  for (char& c : upper) c = base::AsciiUpper(c);
  // No colour name contains ON, so the first one found is the separator.
  const size_t on = upper.find("ON");
  if (on == std::string::npos) RaiseScriptError(kBadAttribute);
  const int fore = ColourNumber(std::string_view(upper).substr(0, on));
  const int back = ColourNumber(std::string_view(upper).substr(on + 2));
  if (fore < 0 || back < 0) RaiseScriptError(kBadAttribute);
  // WhiteOnBlue has fore 15 and back 1: 4096 + 3840 = 0x1F00.
  AttributeWord result = AttributeWord(back * 4096 + fore * 256);
  if (g_screen.cgaAdapter) result &= 0x7FFF;
  return result;
}

size_t RecogniseAttribute(std::string_view text) {
  const size_t fore = MatchColourAt(text);
  if (fore == 0) return 0;
  if (!base::StartsWithNoCase(text.substr(fore), "On")) return 0;
  const size_t back = MatchColourAt(text.substr(fore + 2));
  if (back == 0) return 0;
  const size_t length = fore + 2 + back;
  // Rejects a longer word: WhiteOnBlue gives 11, WhiteOnBluebell gives 0.
  if (length < text.size() && !base::IsWhite(text[length])) return 0;
  return length;
}

AttributeWord ResolveAttribute(std::string_view name) {
  if (!g_screen.colourDisplay) return g_settings.monoMenuAttr;
  if (base::EqualsNoCase(name, "NONE")) return g_settings.popupAttr;
  if (base::EqualsNoCase(name, "attn")) return g_settings.attentionAttr;
  return ParseAttribute(name);
}

AttributeWord HighlightOf(AttributeWord a) {
  const AttributeWord swapped = AttributeWord(((a >> 8) & 0x0F) << 12 | ((a >> 12) & 0x0F) << 8);
  if (g_screen.colourDisplay) return swapped;
  // The foreground is tested first, so 0x0700 becomes 0x7000; 0x7000 has none and becomes 0x0700.
  // Black on black stays 0.
  if (a & 0x0F00) return 0x7000;
  if (a > 0x0FFF) return 0x0700;
  return swapped;
}

}  // namespace tvx::ui
