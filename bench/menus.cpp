// The per-key cost of the menus, the scrolling view and the field editor on
// the headless display: every key redraws a page, so a long list must cost
// what one page costs, whatever its length.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "base/exit.h"
#include "platform/display.h"
#include "ui/menu.h"
#include "ui/scroll_view.h"
#include "ui/text_entry.h"
#include "ui/windows.h"

using namespace tvx::ui;

namespace {

// Starts the headless display with a key script.
void Keys(const std::string& keys) {
  setenv("TARVENIX_DISPLAY", "headless", 1);
  unsetenv("TARVENIX_SCREEN_LOG");
  unsetenv("TARVENIX_SCREEN_DUMP");
  setenv("TARVENIX_KEYS", keys.c_str(), 1);
  tvx::display::Init();
}

// 1000 moves of the bar and Enter in a menu of n items.
void BM_MenuMoves(benchmark::State& state) {
  LineList items;
  for (int i = 0; i < state.range(0); ++i) items.push_back("Item number " + std::to_string(i));
  for (auto _ : state) {
    state.PauseTiming();
    Keys("Down*500 PgDn*250 Up*250 Enter");
    state.ResumeTiming();
    benchmark::DoNotOptimize(RunMenu(-1, -1, "NONE", items, 1));
  }
  state.SetItemsProcessed(state.iterations() * 1001);
}
BENCHMARK(BM_MenuMoves)->Arg(12)->Arg(255);

// 1000 page moves and Escape in a view of n lines.
void BM_ScrollViewPages(benchmark::State& state) {
  const LineList lines(size_t(state.range(0)), std::string(70, 'v'));
  for (auto _ : state) {
    state.PauseTiming();
    Keys("PgDn*400 PgUp*400 End Home Down*198 Esc");
    state.ResumeTiming();
    ScrollView(-1, -1, "NONE", lines, 0);
  }
  state.SetItemsProcessed(state.iterations() * 1001);
}
BENCHMARK(BM_ScrollViewPages)->Arg(100)->Arg(2000);

// 1000 typed characters and edits in a 76-cell field.
void BM_FieldTyping(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Keys("x*600 Left*200 Backspace*100 Del*99 Enter");
    std::string value;
    state.ResumeTiming();
    InputBox(-1, -1, "NONE", {"Type:"}, value, 76, true);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FieldTyping);

}  // namespace

BENCHMARK_MAIN();
