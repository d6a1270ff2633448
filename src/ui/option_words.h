// The option words that the window commands (GetMenuChoice, Dialog,
// BrowseFile) share: single option words, the quoted text of "UseHeader",
// the "MaxXY(" width and height, and the texts of block bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/windows.h"

namespace tvx::ui {

// True when the text begins with the word (any case) followed by white
// space or the end of the text.
bool IsOptionWord(std::string_view text, std::string_view word);

// After "UseHeader": white space, then a text between double quotes. The
// rest moves behind the closing quote; nullopt (rest unchanged) when the
// opening or the closing quote is missing.
std::optional<std::string> QuotedText(std::string_view& rest);

// "MaxXY(" w "," h ")" with one or two digits each, no blanks inside, then
// white space or the end. The rest moves behind it; nullopt when malformed.
struct MaxXY {
  int width = 0;
  int height = 0;
};
std::optional<MaxXY> ParseMaxXY(std::string_view& rest);

// Applies a "MaxXY(" width and height: the wrap width limited to 20 … 79
// less 2 for each border, and MaxVisibleLines to 5 … 25. Returns the wrap
// width.
int ApplyMaxXY(const MaxXY& m);

// The default wrap width of dialog and file lines: `full` less 2 for each
// border.
int BorderedWrapWidth(int full);

// Cuts a line as PopUp cuts it: while it is wider than `width`, the last
// blank from width - 6 back over 16 more characters ends a piece and is
// dropped; without one the piece is the first width - 22 characters and
// the character behind it is dropped. Widths below 23 cut without a blank
// after `width` characters.
LineList WrapLikePopUp(std::string_view line, int width);

// A text that begins and ends with a double quote loses both.
std::string WithoutQuotePair(std::string_view text);

// The text cut to `length` characters, the last three being "...".
std::string CutWithDots(std::string_view text, size_t length);

}  // namespace tvx::ui
