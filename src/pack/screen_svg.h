// Logged screens drawn as SVG: 80 x 25 cells of 9 x 16 units, the colours
// of the 16-colour palette with attribute bit 7 as a bright background
// (blinking is off while the program has the screen).
//
// In row order, for each row:
//   <rect x y width height class="aXY"/>    one per run of cells of one
//                                           attribute XY (its background)
//   <text x y textLength class="fX">…</text> a run of text in foreground X,
//                                           blanks inside kept
//   <text x y class="fX c">…</text>         a glyph fonts draw unevenly
//                                           (pictures, Greek, signs),
//                                           centred on its cell
//   <use href="#gXX" x y width height class="fX"/>   box lines and blocks
//                                           (byte XX), drawn as shapes so
//                                           they join whatever the font;
//                                           ─ ═ █ ▄ ▀ repeated along a row
//                                           are one stretched use
//   <rect x y width height fill="url(#pXXC)"/>  shades ░ ▒ ▓ (byte XX) in
//                                           colour C, a run in one rect
// then the cursor: <rect class="cursor fX"> (a bar in its cell's foreground)
// when visible, <rect class="cursor-hidden"> (an outline) when hidden.
// Blank cells draw only their background.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

#include "pack/screen_log.h"

namespace tvx::pack {

inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;

// What some screens draw with: the classes, symbols and patterns their
// shared definitions must hold.
struct ScreenArt {
  std::bitset<256> attributes;
  std::bitset<16> foregrounds;
  std::bitset<256> symbols;
  std::bitset<48> shades;   // (byte - 0xB0) * 16 + colour

  void Add(const LoggedScreen& screen);
};

// The rules for the screens' SVG: font, cursor, the colour classes used.
void AppendScreenStyle(std::string& out, const ScreenArt& art);
// The <symbol>s and <pattern>s used, to go inside a <defs>.
void AppendScreenDefinitions(std::string& out, const ScreenArt& art);

// The <svg> element of one screen (for an HTML page: no namespaces); the
// definitions it refers to are elsewhere in the page.
void AppendScreenSvg(std::string& out, const LoggedScreen& screen, std::string_view label);

// A standalone SVG document of one screen with its own definitions.
std::string ScreenSvgDocument(const LoggedScreen& screen, std::string_view title);

// Text for HTML or XML: & < > " escaped.
void AppendEscaped(std::string& out, std::string_view text);

}  // namespace tvx::pack
