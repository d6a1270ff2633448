/*
 * Turns a text screen into SVG: background rectangles first, then glyphs as text, symbols or
 * patterns, then the cursor. A table built on first use gives each byte its way of drawing and,
 * for lines and blocks, its path. ScreenArt::Add collects the colours, symbols and shades that
 * screens use, and AppendScreenStyle and AppendScreenDefinitions write only those. The drawing
 * refers to them by class and id, so a screen has to be added before they are written.
 * ScreenSvgDocument does these steps for a single screen; a page shares one set between its
 * screens.
 */
#include "pack/screen_svg.h"

#include <array>
#include <cmath>
#include <vector>

#include "platform/cp437.h"

namespace tvx::pack {

namespace {

using display::kColumns;
using display::kRows;

// Indexed by either half of an attribute: the low four bits give the foreground and the high four
// the background. Bit 7 therefore picks one of the brighter backgrounds 8 to 15.
constexpr const char* kPalette[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};
constexpr char kHex[] = "0123456789ABCDEF";

// How a byte is drawn.
enum class Draw : uint8_t {
  kBlank,     // nothing over the background
  kText,      // in a run of text
  kSingle,    // a text glyph of its own, centred on the cell
  kSymbol,    // a box line or block symbol, one per cell
  kStretch,   // a symbol that repeats along a row as one stretched use
  kShade,     // a shade pattern
};

// Arms of the box lines 0xB3 … 0xDA: up, down, left, right, each 0 (none),
// 1 (single) or 2 (double).
constexpr const char* kArms[40] = {
    "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020",   // B3 … BC
    "2010", "1020", "0110", "1001", "1011", "0111", "1101", "0011", "1111", "1102",   // BD … C6
    "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222", "1022", "2011",   // C7 … D0
    "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101",   // D1 … DA
};

struct Tables {
  std::array<Draw, 256> draw{};
  std::array<std::string, 256> symbolPath;   // path data in a 9 x 16 cell

  Tables() {
    for (int b = 0; b < 256; ++b) {
      const char32_t cp = cp437::ToUnicode(uint8_t(b));
      // The order of the tests matters: shades and box symbols would otherwise fall through to the
      // code point test and be drawn from a font. That test splits the remaining bytes: 0x82 (é,
      // U+00E9) can join a run of text, while 0xE0 (α, U+03B1) is placed on its own.
      draw[size_t(b)] = b == 0 || b == ' '   ? Draw::kBlank
                        : b >= 0xB0 && b <= 0xB2 ? Draw::kShade
                        : b >= 0xB3 && b <= 0xDF ? Draw::kSymbol
                        : cp < 0x250             ? Draw::kText
                                                 : Draw::kSingle;
    }
    // Has to follow the loop, which marked these five as kSymbol. Their shapes are the same all
    // along the width of the cell, so one copy stretched over many cells looks like the cells side
    // by side. The left and right half blocks lack this property and stay one per cell.
    for (uint8_t b : {0xC4, 0xCD, 0xDB, 0xDC, 0xDF}) draw[b] = Draw::kStretch;
    for (int b = 0xB3; b <= 0xDA; ++b) symbolPath[size_t(b)] = LinePath(kArms[b - 0xB3]);
    symbolPath[0xDB] = Rect(0, 0, 9, 16);
    symbolPath[0xDC] = Rect(0, 8, 9, 8);
    symbolPath[0xDD] = Rect(0, 0, 4.5, 16);
    symbolPath[0xDE] = Rect(4.5, 0, 4.5, 16);
    symbolPath[0xDF] = Rect(0, 0, 9, 8);
  }

  static std::string Rect(double x, double y, double w, double h);

  // Single lines are 1.5 units thick through the cell's middle; double
  // lines are two such, 2 units either side of it. A line ends on the edge
  // the arm leaves by, or on the crossing line, so that neighbours join.
  static std::string LinePath(const char* arms) {
    // Taking the larger arm is enough because no entry of kArms mixes 1 and 2 on one axis: two
    // opposite arms are equal, or one is missing.
    const int up = arms[0] - '0', down = arms[1] - '0', left = arms[2] - '0', right = arms[3] - '0';
    const int vertical = std::max(up, down), horizontal = std::max(left, right);
    constexpr double cx = 4.5, cy = 8, t = 1.5, gap = 2, w = 9, h = 16;
    // The two vertical lines lie at xa and xb, the two horizontal ones at ya and yb. For a single
    // line both values are the middle, so the loops below make the same rectangle twice and add
    // drops the second.
    const double xa = vertical == 2 ? cx - gap : cx, xb = vertical == 2 ? cx + gap : cx;
    const double ya = horizontal == 2 ? cy - gap : cy, yb = horizontal == 2 ? cy + gap : cy;
    std::vector<std::string> rects;
    auto add = [&](std::string r) {
      for (const std::string& s : rects)
        if (s == r) return;
      rects.push_back(std::move(r));
    };
    auto column = [&](double x, double y0, double y1) { add(Rect(x - t / 2, y0, t, y1 - y0)); };
    auto row = [&](double y, double x0, double x1) { add(Rect(x0, y - t / 2, x1 - x0, t)); };
    if (vertical) {
      // Each vertical line looks at the arm on its own side. With an arm there, the line is broken
      // at the crossing to leave the way open: in 0xCE, all arms double, the line at x = 2.5
      // covers 0 to 6.75 and 9.25 to 16.
      for (const auto& [x, armBeside] : {std::pair{xa, left != 0}, std::pair{xb, right != 0}}) {
        if (armBeside) {
          if (up) column(x, 0, ya + t / 2);
          if (down) column(x, yb - t / 2, h);
        } else {
          // With no arm on this side the line runs through, or ends at the far edge of the outer
          // horizontal line. In 0xC9, double down and right, the left line starts at 6 - 0.75 =
          // 5.25, which closes the outer corner, while the right one starts at 9.25 for the inner
          // corner.
          column(x, up ? 0 : ya - t / 2, down ? h : yb + t / 2);
        }
      }
    }
    if (horizontal) {
      // The same rule turned by a quarter: a horizontal line is broken where a vertical arm leaves
      // on its side.
      for (const auto& [y, armBeside] : {std::pair{ya, up != 0}, std::pair{yb, down != 0}}) {
        if (armBeside) {
          if (left) row(y, 0, xa + t / 2);
          if (right) row(y, xb - t / 2, w);
        } else {
          row(y, left ? 0 : xa - t / 2, right ? w : xb + t / 2);
        }
      }
    }
    std::string d;
    // Rectangles may overlap where lines cross. Rect draws them all in the same direction, so the
    // default nonzero fill rule keeps the overlap filled.
    for (const std::string& r : rects) d += r;
    return d;
  }
};

// Numbers in quarters of a unit: "4", "4.5", "3.75".
void AppendNumber(std::string& out, double v) {
  // Rounds to hundredths and drops a trailing zero: 5.25 becomes 525 and "5.25", 4.5 becomes 450
  // and "4.5". The zero of 1.05 is kept, as f / 10 is written even when it is 0.
  long q = std::lround(v * 100);
  if (q < 0) {
    out += '-';
    q = -q;
  }
  out += std::to_string(q / 100);
  if (long f = q % 100) {
    out += '.';
    out += char('0' + f / 10);
    if (f % 10) out += char('0' + f % 10);
  }
}

void AppendInt(std::string& out, int v) {
  char buf[12];
  char* p = buf + sizeof buf;
  const bool negative = v < 0;
  // Negated as unsigned so that the smallest int does not overflow; its 11 characters fit in buf.
  // The digits are written from the end backwards, and the do loop gives "0" for zero.
  unsigned u = negative ? 0u - unsigned(v) : unsigned(v);
  do *--p = char('0' + u % 10); while (u /= 10);
  if (negative) *--p = '-';
  out.append(p, size_t(buf + sizeof buf - p));
}

std::string Tables::Rect(double x, double y, double w, double h) {
  std::string r = "M";
  AppendNumber(r, x);
  r += ' ';
  AppendNumber(r, y);
  r += 'h';
  AppendNumber(r, w);
  r += 'v';
  AppendNumber(r, h);
  r += 'h';
  AppendNumber(r, -w);
  r += 'z';
  return r;
}

const Tables& T() {
  // Built on the first call and only read afterwards; the language makes this initialisation safe
  // between threads.
  static const Tables tables;
  return tables;
}

// Class names and ids are case-sensitive, so the rules, definitions and uses all take their
// upper-case digits from here or from kHex.
void AppendHex2(std::string& out, uint8_t b) {
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

// x="…" y="…" of a cell's top left corner.
void AppendCellPosition(std::string& out, int column, int row) {
  out += " x=\"";
  AppendInt(out, column * kCellWidth);
  out += "\" y=\"";
  AppendInt(out, row * kCellHeight);
  out += '"';
}

// The glyph of a cell inside a <text>.
void AppendGlyph(std::string& out, uint8_t b) {
  switch (b) {
    // A zero byte can lie inside a run of text, and XML does not allow the character U+0000.
    case 0: out += ' '; break;
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: {
      const cp437::Utf8Glyph& g = cp437::Utf8Of(b);
      out.append(g.bytes, g.length);
    }
  }
}

constexpr int kBaseline = 12;   // of a 15-unit font in a 16-unit row

// Leaves the tag open, so that the caller can add its own attributes and the closing bracket.
void AppendTextStart(std::string& out, double x, int row) {
  out += "<text x=\"";
  AppendNumber(out, x);
  out += "\" y=\"";
  AppendInt(out, row * kCellHeight + kBaseline);
  out += '"';
}

void AppendRow(std::string& out, const display::Cell* cells, int row, std::string_view href) {
  const Tables& t = T();
  // Backgrounds: one rect per run of one attribute.
  for (int c = 0; c < kColumns;) {
    int end = c + 1;
    while (end < kColumns && cells[end].attr == cells[c].attr) ++end;
    out += "<rect";
    AppendCellPosition(out, c, row);
    out += " width=\"";
    AppendInt(out, (end - c) * kCellWidth);
    out += "\" height=\"16\" class=\"a";
    AppendHex2(out, cells[c].attr);
    out += "\"/>";
    c = end;
  }
  // Glyphs.
  for (int c = 0; c < kColumns;) {
    const uint8_t b = cells[c].ch;
    const uint8_t fg = cells[c].attr & 15;
    const Draw draw = t.draw[b];
    int end = c + 1;   // cells drawn by this element
    switch (draw) {
      case Draw::kBlank:
        break;
      case Draw::kText: {
        for (int k = c + 1; k < kColumns; ++k) {
          const Draw next = t.draw[cells[k].ch];
          // A blank neither ends the run nor extends it, and its foreground does not matter. "A",
          // two blanks and "B" from column 0 give end = 4; blanks with no matching text after them
          // stay outside.
          if (next == Draw::kBlank) continue;
          if (next != Draw::kText || (cells[k].attr & 15) != fg) break;
          end = k + 1;
        }
        AppendTextStart(out, c * kCellWidth, row);
        // Ties the run to its cells whatever the width of the font: 4 cells of 9 units give 36. A
        // single character has no spacing to adjust.
        if (end - c > 1) {
          out += " textLength=\"";
          AppendInt(out, (end - c) * kCellWidth);
          out += '"';
        }
        out += " class=\"f";
        out += kHex[fg];
        out += "\">";
        for (int k = c; k < end; ++k) AppendGlyph(out, cells[k].ch);
        out += "</text>";
        break;
      }
      case Draw::kSingle:
        // The anchor is the middle of the cell, 4.5 units in, and the class c centres the glyph on
        // it, so a glyph from a font of another width still sits in its cell.
        AppendTextStart(out, c * kCellWidth + kCellWidth / 2.0, row);
        out += " class=\"f";
        out += kHex[fg];
        out += " c\">";
        AppendGlyph(out, b);
        out += "</text>";
        break;
      case Draw::kShade:
      case Draw::kStretch:
      case Draw::kSymbol:
        // Equal neighbours join only if they share byte and foreground. Their backgrounds may
        // differ, as these are painted already. A kSymbol keeps a width of one cell, because
        // stretching would distort it.
        if (draw != Draw::kSymbol)
          while (end < kColumns && cells[end].ch == b && (cells[end].attr & 15) == fg) ++end;
        if (draw == Draw::kShade) {
          out += "<rect";
        } else {
          out += "<use ";
          out += href;
          out += "=\"#g";
          AppendHex2(out, b);
          out += '"';
        }
        AppendCellPosition(out, c, row);
        out += " width=\"";
        AppendInt(out, (end - c) * kCellWidth);
        out += "\" height=\"16\"";
        if (draw == Draw::kShade) {
          // A pattern carries its own colour, so the colour is part of the id: byte 0xB1 in colour
          // 7 refers to pB17.
          out += " fill=\"url(#p";
          AppendHex2(out, b);
          out += kHex[fg];
          out += ")\"/>";
        } else {
          out += " class=\"f";
          out += kHex[fg];
          out += "\"/>";
        }
        break;
    }
    c = end;
  }
}

void AppendCells(std::string& out, const LoggedScreen& s, std::string_view href) {
  for (int r = 0; r < kRows; ++r) {
    AppendRow(out, s.cells + r * kColumns, r, href);
    out += '\n';
  }
  // The log reader accepts positions outside the screen. They are skipped here, before the
  // position is used as an index into cells.
  if (s.cursorColumn < 0 || s.cursorColumn >= kColumns || s.cursorRow < 0 || s.cursorRow >= kRows) return;
  const uint8_t fg = s.cells[s.cursorRow * kColumns + s.cursorColumn].attr & 15;
  out += "<rect x=\"";
  AppendInt(out, s.cursorColumn * kCellWidth);
  out += "\" y=\"";
  if (s.cursorVisible) {
    // The two-line cursor at the foot of the cell, in its foreground.
    AppendInt(out, s.cursorRow * kCellHeight + 13);
    out += "\" width=\"9\" height=\"2\" class=\"cursor f";
    out += kHex[fg];
    out += "\"/>\n";
  } else {
    AppendInt(out, s.cursorRow * kCellHeight);
    out += "\" width=\"9\" height=\"16\" class=\"cursor-hidden\"/>\n";
  }
}

// Writes attributes only, for two callers that open the tag differently and close it themselves.
// The viewBox is in cell units, so the picture scales to the size its container gives it.
void AppendSvgStart(std::string& out) {
  out += "class=\"screen\" viewBox=\"0 0 ";
  AppendInt(out, kColumns * kCellWidth);
  out += ' ';
  AppendInt(out, kRows * kCellHeight);
  out += "\" xml:space=\"preserve\"";
}

}  // namespace

void ScreenArt::Add(const LoggedScreen& s) {
  const Tables& t = T();
  for (const display::Cell& cell : s.cells) {
    attributes.set(cell.attr);
    const Draw d = t.draw[cell.ch];
    // A blank cell needs just its background, so its foreground is not recorded and adds no rule.
    if (d == Draw::kText || d == Draw::kSingle) foregrounds.set(cell.attr & 15);
    if (d == Draw::kSymbol || d == Draw::kStretch) {
      symbols.set(cell.ch);
      foregrounds.set(cell.attr & 15);
    }
    // Sixteen colours for each shade: 0xB1 in colour 7 sets bit 1 * 16 + 7 = 23.
    // AppendScreenDefinitions reads the bits in the same layout.
    if (d == Draw::kShade) shades.set(size_t((cell.ch - 0xB0) * 16 + (cell.attr & 15)));
  }
  // The visible cursor is drawn in the foreground of its cell, which may be a blank whose colour
  // the loop did not record. The range test matches the one in AppendCells.
  if (s.cursorVisible && s.cursorColumn >= 0 && s.cursorColumn < kColumns && s.cursorRow >= 0 &&
      s.cursorRow < kRows)
    foregrounds.set(s.cells[s.cursorRow * kColumns + s.cursorColumn].attr & 15);
}

void AppendScreenStyle(std::string& out, const ScreenArt& art) {
  out +=
      ".screen text{font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Menlo,Consolas,\"Courier New\","
      "monospace;font-size:15px;white-space:pre}\n"
      ".screen .c{text-anchor:middle}\n"
      ".screen rect,.screen use{shape-rendering:crispEdges}\n"
      ".cursor{animation:cursor-blink 1.07s step-end infinite}\n"
      "@keyframes cursor-blink{50%{opacity:0}}\n"
      ".cursor-hidden{fill:none;stroke:#fff;stroke-width:1;stroke-dasharray:2 2;mix-blend-mode:difference}\n";
  // One rule per background, listing the attributes that have it.
  for (int bg = 0; bg < 16; ++bg) {
    bool any = false;
    for (int fg = 0; fg < 16; ++fg) {
      if (!art.attributes.test(size_t(bg * 16 + fg))) continue;
      // any decides on the comma and, after the loop, whether there is a rule to finish.
      // Attributes 17 and 1F give ".a17,.a1F{fill:#0000AA}".
      out += any ? ",.a" : ".a";
      AppendHex2(out, uint8_t(bg * 16 + fg));
      any = true;
    }
    if (!any) continue;
    out += "{fill:";
    out += kPalette[bg];
    out += "}\n";
  }
  for (int fg = 0; fg < 16; ++fg) {
    if (!art.foregrounds.test(size_t(fg))) continue;
    out += ".f";
    out += kHex[fg];
    out += "{fill:";
    out += kPalette[fg];
    out += "}\n";
  }
}

void AppendScreenDefinitions(std::string& out, const ScreenArt& art) {
  const Tables& t = T();
  // This range covers the bytes drawn as kSymbol or kStretch. Without preserveAspectRatio="none" a
  // stretched use would keep the proportions of the cell instead of filling its run.
  for (int b = 0xB3; b <= 0xDF; ++b) {
    if (!art.symbols.test(size_t(b))) continue;
    out += "<symbol id=\"g";
    AppendHex2(out, uint8_t(b));
    out += "\" viewBox=\"0 0 9 16\" preserveAspectRatio=\"none\"><path d=\"";
    out += t.symbolPath[size_t(b)];
    out += "\"/></symbol>\n";
  }
  // Shades: a 3 x 4 tile (three across and four down a cell) a quarter,
  // half or three quarters covered.
  static constexpr const char* kShadeTiles[3] = {
      "M0 0h1.5v2h-1.5z",
      "M0 0h1.5v2h-1.5zM1.5 2h1.5v2h-1.5z",
      "M0 0h3v2h-3zM0 2h1.5v2h-1.5z",
  };
  for (int shade = 0; shade < 3; ++shade) {
    for (int colour = 0; colour < 16; ++colour) {
      if (!art.shades.test(size_t(shade * 16 + colour))) continue;
      out += "<pattern id=\"p";
      AppendHex2(out, uint8_t(0xB0 + shade));
      out += kHex[colour];
      // Tiles are laid from the origin of the picture, not of each rectangle, and a cell holds a
      // whole number of them, so a shade continues evenly across neighbouring runs and rows.
      out += "\" width=\"3\" height=\"4\" patternUnits=\"userSpaceOnUse\"><path fill=\"";
      out += kPalette[colour];
      out += "\" d=\"";
      out += kShadeTiles[shade];
      out += "\"/></pattern>\n";
    }
  }
}

// The result holds no colours or symbols of its own. It needs the style and definitions in the
// same page, written from a ScreenArt to which this screen was added.
void AppendScreenSvg(std::string& out, const LoggedScreen& screen, std::string_view label) {
  out += "<svg ";
  AppendSvgStart(out);
  out += " role=\"img\" aria-label=\"";
  AppendEscaped(out, label);
  out += "\">\n";
  AppendCells(out, screen, "href");
  out += "</svg>";
}

std::string ScreenSvgDocument(const LoggedScreen& screen, std::string_view title) {
  ScreenArt art;
  art.Add(screen);
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"";
  AppendInt(out, kColumns * kCellWidth);
  out += "\" height=\"";
  AppendInt(out, kRows * kCellHeight);
  out += "\" ";
  AppendSvgStart(out);
  out += ">\n<title>";
  AppendEscaped(out, title);
  out += "</title>\n<style>\n";
  AppendScreenStyle(out, art);
  out += "</style>\n<defs>\n";
  AppendScreenDefinitions(out, art);
  out += "</defs>\n";
  // Uses the xlink form of the reference, whose namespace is declared on the root element above.
  AppendCells(out, screen, "xlink:href");
  out += "</svg>\n";
  return out;
}

// Fits element text and attributes in double quotes; an apostrophe passes unchanged, so the result
// must not go into a single-quoted attribute. Other bytes are copied as they are, which keeps
// UTF-8 intact.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

}  // namespace tvx::pack
