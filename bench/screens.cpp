// tarvenix-pack screens on long logs: reading dumps back, pairing the keys
// of a long script, drawing the page.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pack/screen_keys.h"
#include "pack/screen_log.h"
#include "pack/screen_page.h"
#include "pack/screen_svg.h"
#include "platform/key_script.h"
#include "platform/screen_dump.h"

using namespace tvx::pack;
using namespace tvx::display;

namespace {

// An installer-like screen: a background, top and bottom lines, a framed box
// with its shadow and a highlighted bar, text that changes with `seed`.
void InstallerScreen(Cell* cells, int seed) {
  for (int i = 0; i < kCellCount; ++i) cells[i] = {' ', 0x17};
  // Fills the first line and row 24, counted from zero, in one pass.
  for (int c = 0; c < kColumns; ++c) cells[c] = cells[24 * kColumns + c] = {' ', 0x70};
  const int top = 6, left = 15, width = 50, height = 10;
  for (int r = top; r < top + height; ++r) {
    for (int c = left; c < left + width; ++c) {
      const bool edgeRow = r == top || r == top + height - 1, edgeColumn = c == left || c == left + width - 1;
      // The text moves on by one letter with each seed: row 7, column 16, seed 1 gives 66 % 26 =
      // 14, an 'o'.
      uint8_t ch = edgeRow ? 0xCD : edgeColumn ? 0xBA : uint8_t('a' + (r * 7 + c + seed) % 26);
      if (edgeRow && edgeColumn) ch = r == top ? (c == left ? 0xC9 : 0xBB) : (c == left ? 0xC8 : 0xBC);
      // The bar lies on rows 8 to 13 by seed % 6, always inside the frame; seed 4 puts it on row
      // 12.
      cells[r * kColumns + c] = {ch, uint8_t(r == top + 2 + seed % 6 && !edgeColumn ? 0x1F : 0x3F)};
    }
    // Only the attribute changes, so the character under the shadow stays. This is column 65, just
    // right of the box; the loop below does row 16 from column 16, one column in from the left.
    cells[r * kColumns + left + width].attr = 0x07;   // the shadow
  }
  for (int c = left + 1; c <= left + width; ++c) cells[(top + height) * kColumns + c].attr = 0x07;
}

std::string Log(int screens) {
  std::string text;
  Cell cells[kCellCount];
  // Screens count from 1 and only the last is a kExit dump: Log(3) writes two kKey dumps and then
  // the exit.
  for (int n = 1; n <= screens; ++n) {
    InstallerScreen(cells, n);
    AppendScreenDump(text, n, n == screens ? DumpKind::kExit : DumpKind::kKey, cells, n % 80, 12, n % 2);
  }
  return text;
}

void BM_ReadLog(benchmark::State& state) {
  const std::string text = Log(int(state.range(0)));
  for (auto _ : state) {
    // A new reader for each pass, so no state carries over from the last one.
    ScreenLogReader reader;
    size_t start = 0;
    // Hands over each line without its line feed; "a\nb\n" gives "a" and "b".
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      reader.Line(std::string_view(text).substr(start, nl - start));
    benchmark::DoNotOptimize(reader.screensRead());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadLog)->Arg(1000);

void BM_DrawPage(benchmark::State& state) {
  const int screens = int(state.range(0));
  // Eight different screens serve the whole page in turn; with 1000 screens each is drawn 125
  // times.
  std::vector<LoggedScreen> logged(8);
  for (size_t i = 0; i < logged.size(); ++i) {
    InstallerScreen(logged[i].cells, int(i));
    logged[i].number = int(i) + 1;
  }
  ScreenArt art;
  // The art is collected from all eight before the timing, which covers only the writing of the
  // page.
  for (const LoggedScreen& s : logged) art.Add(s);
  std::string out;
  for (auto _ : state) {
    // Emptied per pass, so after the loop it holds one page and the counter below is per screen of
    // that page.
    out.clear();
    AppendPageStart(out, "bench", art, screens, "");
    for (int i = 0; i < screens; ++i) {
      PageScreen p;
      p.screen = &logged[size_t(i) % logged.size()];
      p.index = i + 1;
      p.key.kind = KeyNote::Kind::kPressed;
      p.key.key = "Enter";
      AppendPageScreen(out, p);
    }
    AppendPageEnd(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["page_bytes_per_screen"] = double(out.size()) / screens;
  state.SetItemsProcessed(int64_t(state.iterations()) * screens);
}
BENCHMARK(BM_DrawPage)->Arg(1000);

// Keys of a long script with keys typed ahead here and there.
void BM_PairKeys(benchmark::State& state) {
  const int waits = int(state.range(0));
  std::string script;
  // Waits 3, 13, 23 and so on get the two-key entry: 1,000 of 10,000.
  for (int i = 0; i < waits; ++i) script += i % 10 == 3 ? "~Esc Enter " : "Down ";
  const KeyPresses presses(ParseKeyScript(script, "bench"));
  // One screen more than there are waits: the last is the exit.
  std::vector<LoggedWait> screens(size_t(waits) + 1);
  screens.front().startsRun = true;
  screens.back().kind = DumpKind::kExit;
  for (auto _ : state) {
    bool fits = false;
    benchmark::DoNotOptimize(PairKeys(presses, screens, fits).data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * waits);
}
BENCHMARK(BM_PairKeys)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
