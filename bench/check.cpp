// tarvenix-pack check on a script in memory: loading, compiling and the
// check of every line (jumps and calls, assignments, conditions, Modify
// block bodies, settings), with and without a product whose files the
// queued patterns are held against. The time per line must stay flat from
// 10,000 to 100,000 lines.
#include <benchmark/benchmark.h>

#include <string>

#include "script_lines.h"

#include "pack/manifest.h"
#include "pack/script_check.h"

namespace {

std::vector<uint8_t> MakeScript(int lines) {
  static const char* const kBody[] = {
      ":Again",
      "If FREESPACEONDRIVE C > 100000",
      "   [Number4] := [Number4] + 1",
      "   [Counter] := 7",
      "Else",
      "   .C Some centred text for the screen",
      "EndIf",
      "SetPopupAttrTo WhiteOnBlue",
      "GoToXY @xy(10,5)",
      "ModifyAutoexecBat Quietly",
      "AddPathComponent C:\\APP At End",
      "SetFilesToAtLeast 30",
      "EndModifyAutoexecBat",
      "QueFiles to C:\\APP",
      "FILE1*.DAT",
      "EndQueFiles",
      "QueFileGroup 3",
      "Do Helper",
      "GoTo Again",
      "",
  };
  const std::string head =
      "DefineVariables\r\nNumber [Counter] := 1\r\nText [Title] := \"Product\"\r\nEndDefineVariables\r\n"
      "LetButton <F1> Do Helper\r\nProcedure Helper\r\nBeep\r\nEndProcedure\r\n";
  const std::string text = tvx::bench::ScriptOfLines(head, 8, kBody, lines);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A product of 2000 library files, FILE0000.DAT …, in groups 1 … 8.
tvx::pack::Manifest MakeProduct() {
  tvx::pack::Manifest m;
  for (int i = 0; i < 2000; ++i) {
    tvx::pack::ManifestFile f;
    char name[16];
    std::snprintf(name, sizeof name, "FILE%04d.DAT", i);
    f.name = name;
    f.groups = {uint8_t(1 + i % 8), 0, 0};
    m.files.push_back(f);
  }
  return m;
}

void BM_Check(benchmark::State& state) {
  const std::vector<uint8_t> text = MakeScript(int(state.range(0)));
  const tvx::pack::Manifest product = MakeProduct();
  const bool withProduct = state.range(1) != 0;
  for (auto _ : state) {
    const tvx::pack::ScriptCheck check = tvx::pack::CheckScript(text, withProduct ? &product : nullptr);
    if (check.status != 0) {
      state.SkipWithError(("the script has findings: " + check.findings.front().text).c_str());
      break;
    }
    benchmark::DoNotOptimize(check.findings.data());
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_Check)
    ->ArgsProduct({{10000, 30000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
