// The window engine's hot paths: opening and closing a box with its save
// area and shadow, wrapping a long box text, and running output that scrolls.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/display.h"
#include "ui/screen.h"
#include "ui/windows.h"

using namespace tvx::ui;

namespace {

// A centred box of `lines` lines of 60 characters, opened and closed.
void BM_OpenCloseWindow(benchmark::State& state) {
  const LineList lines(size_t(state.range(0)), std::string(60, 'w'));
  for (auto _ : state) {
    OpenWindow(-1, -1, lines, 0x3F00);
    CloseWindow();
  }
  benchmark::DoNotOptimize(tvx::display::Cells()[0]);
}
BENCHMARK(BM_OpenCloseWindow)->Arg(3)->Arg(23);

// ShowLines on 25 source lines of 400 characters: wrapping and layout.
void BM_ShowLinesWrapping(benchmark::State& state) {
  std::string word = "installation ";
  std::string text;
  while (text.size() < 400) text += word;
  const LineList lines(25, text);
  for (auto _ : state) {
    ShowLines(-1, -1, lines, 0x3F00);
    CloseWindow();
  }
}
BENCHMARK(BM_ShowLinesWrapping);

// Teletype lines on the last row: every write scrolls the screen.
void BM_TeletypeScrolling(benchmark::State& state) {
  const std::string line = std::string(60, 't') + "\n";
  SetCursor(1, 25);
  for (auto _ : state) TeletypeWrite(line);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TeletypeScrolling);

}  // namespace

BENCHMARK_MAIN();
