/*
 * Picks option words, quoted texts and MaxXY sizes out of a command's text, and fits lines to a
 * pop-up's width. The parsing functions move the caller's view past what they read only on
 * success, so a failed attempt leaves it unchanged for another to try.
 */
#include "ui/option_words.h"

#include <algorithm>

#include "base/text_util.h"
#include "ui/screen.h"
#include "ui/windows.h"

namespace tvx::ui {

bool IsOptionWord(std::string_view text, std::string_view word) {
  // The word must end there, so "highlighted" does not count as "highlight".
  return base::StartsWithNoCase(text, word) && (text.size() == word.size() || base::IsWhite(text[word.size()]));
}

std::optional<std::string> QuotedText(std::string_view& rest) {
  std::string_view r = base::SkipWhite(rest);
  if (r.empty() || r.front() != '"') return std::nullopt;
  const size_t close = r.find('"', 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string text(r.substr(1, close - 1));
  rest = r.substr(close + 1);
  return text;
}

namespace {

// One or two digits followed by `delimiter`.
bool ReadDimension(std::string_view& r, char delimiter, int& value) {
  // A third digit is read only to be refused: "100," fails, while "79," gives 79.
  size_t digits = 0;
  value = 0;
  while (digits < r.size() && digits < 3 && base::IsDigit(r[digits])) value = value * 10 + (r[digits++] - '0');
  if (digits == 0 || digits > 2 || digits >= r.size() || r[digits] != delimiter) return false;
  r.remove_prefix(digits + 1);
  return true;
}

}  // namespace

std::optional<MaxXY> ParseMaxXY(std::string_view& rest) {
  if (!base::StartsWithNoCase(rest, "MaxXY(")) return std::nullopt;
  std::string_view r = rest.substr(6);
  MaxXY m;
  if (!ReadDimension(r, ',', m.width) || !ReadDimension(r, ')', m.height)) return std::nullopt;
  if (!r.empty() && !base::IsWhite(r.front())) return std::nullopt;
  rest = r;
  return m;
}

int BorderedWrapWidth(int full) {
  // With both borders on, a full width of 79 leaves 75.
  return full - (g_settings.mainBorder != kBorderNone ? 2 : 0) - (g_settings.popupBorder != kBorderNone ? 2 : 0);
}

int ApplyMaxXY(const MaxXY& m) {
  // The height is stored in the shared window settings while the width is only returned;
  // MaxXY(10,3) sets 5 lines and gives 20 columns.
  g_windows.maxVisibleLines = std::clamp(m.height, 5, 25);
  return std::clamp(m.width, 20, BorderedWrapWidth(79));
}

LineList WrapLikePopUp(std::string_view line, int width) {
  if (width >= 23) return WrapBoxLine(line, width, true);
  const size_t w = size_t(std::max(width, 1));
  LineList pieces;
  while (line.size() > w) {
    size_t cut = std::string_view::npos;
    // Looks backwards for a space from 6 short of the width, over at most 17 places; for width 20
    // that is from place 14 to 0. The test for 0 below stops p before it wraps.
    for (size_t p = w > 6 ? w - 6 : 0, n = 0; n <= 16; --p, ++n) {
      if (line[p] == ' ') {
        cut = p;
        break;
      }
      if (p == 0) break;
    }
    if (cut != std::string_view::npos && cut > 0) {
      pieces.emplace_back(line.substr(0, cut));
      line.remove_prefix(cut + 1);
    } else {
      pieces.emplace_back(line.substr(0, w));
      line.remove_prefix(w + 1);
    }
  }
  pieces.emplace_back(line);
  return pieces;
}

std::string WithoutQuotePair(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

std::string CutWithDots(std::string_view text, size_t length) {
  std::string cut(text.substr(0, length));
  // Cutting to 70 turns places 67 to 69 into dots; a text under three characters becomes all dots.
  for (size_t i = cut.size() >= 3 ? cut.size() - 3 : 0; i < cut.size(); ++i) cut[i] = '.';
  return cut;
}

}  // namespace tvx::ui
