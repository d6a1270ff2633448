// The HTML page of a screen log: every screen as an SVG picture with its
// caption (run, number and kind, the key pressed after it, the cursor), one
// at a time with the left and right keys or all one under the other, and all
// of them when printed. The page is self-contained: its style, the glyph
// symbols and the script are inside it.
//
//   <section class="shot" id="sI" data-run="R" data-number="N" data-kind="key|exit">
//     <svg class="screen" …>…</svg>             (see screen_svg.h)
//     <div class="about"><h2>Screen N (key)</h2>
//       <p class="key">Then pressed: <kbd>Enter</kbd></p> …</div>
//   </section>
//
// I counts the screens of the page from 1; R is the run, counted from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pack/screen_log.h"
#include "pack/screen_svg.h"

namespace tvx::pack {

// What the caption says was pressed after a screen.
struct KeyNote {
  enum class Kind : uint8_t { kNone, kPressed, kOutOfKeys, kNoneLeft };
  Kind kind = Kind::kNone;
  std::string key;                    // as a key script writes it, "~" first when typed ahead
  std::vector<std::string> dropped;   // typed-ahead keys dropped before the wait (the first few)
  uint64_t droppedCount = 0;          // how many were dropped in all
};

struct PageScreen {
  const LoggedScreen* screen = nullptr;
  int index = 0;     // 1-based place on the page
  int run = 1;
  bool showRun = false;   // the log holds more than one run
  KeyNote key;
};

// The start of the page up to the first screen. `fault` (empty when none)
// is shown above the screens.
void AppendPageStart(std::string& out, std::string_view title, const ScreenArt& art, int screens,
                     std::string_view fault);
void AppendPageScreen(std::string& out, const PageScreen& screen);
void AppendPageEnd(std::string& out);

// "Screen N (key)", with "Run R, " before it when `showRun`.
std::string ScreenCaption(const PageScreen& screen);

}  // namespace tvx::pack
