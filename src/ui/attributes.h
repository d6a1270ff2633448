// The colour vocabulary of scripts and the rules that turn colour words
// into attribute words: "WhiteOnBlue" is background × 4096 + foreground × 256.
#pragma once

#include <string_view>

#include "ui/screen.h"

namespace tvx::ui {

// "BLACK" … "WHITE", BIOS colour number order.
extern const char* const kColourNames[16];
// The same names in mixed case ("Black" … "White"), for the recogniser.
extern const char* const kMixedColourNames[16];

// The attribute word of a colour word. Without a colour display 0x0700,
// whatever the text; a text that is not colour "ON" colour (any case, no
// blanks) is script error 107. On a CGA the background intensity bit is
// cleared.
AttributeWord ParseAttribute(std::string_view text);

// The length of the colour word at the start of the text (colour, "On",
// colour, then the end of the text or white space), or 0.
size_t RecogniseAttribute(std::string_view text);

// The attribute of a window whose caller names it: MonoMenuAttr without a
// colour display; "NONE" (any case) PopupAttr; "attn" (any case)
// AttentionAttr; otherwise ParseAttribute.
AttributeWord ResolveAttribute(std::string_view name);

// The attribute of a highlighted menu line: foreground and background
// swapped; without a colour display 0x7000 for a visible foreground, 0x0700
// for a background only.
AttributeWord HighlightOf(AttributeWord attr);

}  // namespace tvx::ui
