// The display's hot paths: turning cells into terminal bytes, decoding keys,
// writing screen dumps.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "platform/ansi_writer.h"
#include "platform/key_decoder.h"
#include "platform/screen_dump.h"

using namespace tvx::display;

namespace {

void FillScreen(Cell* cells, int seed) {
  for (int i = 0; i < kCellCount; ++i)
    cells[i] = {static_cast<uint8_t>((i * 7 + seed) & 0xFF), static_cast<uint8_t>(((i / 80) * 16 + seed) & 0xFF)};
}

// A full repaint of a screen where every row has many colours and glyphs.
void BM_FullRepaint(benchmark::State& state) {
  Cell cells[kCellCount];
  FillScreen(cells, 1);
  AnsiWriter w(ColourDepth::k16);
  std::string out;
  for (auto _ : state) {
    w.Invalidate();
    out.clear();
    w.WriteCells(cells, false, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kCellCount * 2);
}
BENCHMARK(BM_FullRepaint);

// A progress bar growing by one cell: the common flush during long work.
void BM_OneCellChange(benchmark::State& state) {
  Cell cells[kCellCount];
  FillScreen(cells, 2);
  AnsiWriter w(ColourDepth::k16);
  std::string out;
  w.WriteCells(cells, false, out);
  int i = 0;
  for (auto _ : state) {
    cells[12 * 80 + 10 + (i++ % 60)].ch ^= 1;
    out.clear();
    w.WriteCells(cells, false, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_OneCellChange);

void BM_DecodeKeys(benchmark::State& state) {
  std::string input;
  for (int i = 0; i < 100; ++i) input += "abc\x1b[A\x1bOP\x1b[6~\x1b[1;5D\xc3\xa9\r";
  KeyDecoder d;
  std::deque<uint16_t> keys;
  for (auto _ : state) {
    keys.clear();
    d.Feed(input, keys);
    benchmark::DoNotOptimize(keys.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_DecodeKeys);

void BM_ScreenDump(benchmark::State& state) {
  Cell cells[kCellCount];
  FillScreen(cells, 3);
  std::string out;
  for (auto _ : state) {
    out.clear();
    AppendScreenDump(out, 1, DumpKind::kKey, cells, 0, 0, true);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ScreenDump);

}  // namespace

BENCHMARK_MAIN();
