// Loading and compiling a script in memory: splitting the text into lines,
// the numbered-variable scan, the DefineVariables block and the compile
// walk. The time per line must stay flat from 10,000 to 100,000 lines.
#include <benchmark/benchmark.h>

#include <string>

#include "script_lines.h"

#include "base/exit.h"
#include "program/console.h"
#include "program/messages.h"
#include "program/start_state.h"
#include "script/compiler.h"
#include "script/script_state.h"
#include "script/script_text.h"

namespace {

std::string MakeScript(int lines) {
  static const char* const kBody[] = {
      "  PopUp \"Installing [String3] into [Dir1]\"   ;; a comment",
      "If [YesOrNo2]",
      "   [Number4] := [Number4] + 1",
      "Else",
      "   .C Some centred text for the screen",
      "EndIf",
      "InCase",
      "=1: QueFileGroup Base",
      "=F3: Beep",
      "EndInCase",
      "TextBox 2 2",
      "Any text in a box, If and GoTo included",
      "EndTextBox",
      ":Again",
      "[Counter] := 7",
      "",
  };
  const std::string head =
      "DefineVariables\r\nNumber [Counter] := 1\r\nText [Title] := \"Product\"\r\n"
      "Logical [Flag] := Y\r\nEndDefineVariables\r\n";
  return tvx::bench::ScriptOfLines(head, 5, kBody, lines);
}

void BM_LoadAndCompile(benchmark::State& state) {
  const std::string text = MakeScript(int(state.range(0)));
  std::string sink;
  for (auto _ : state) {
    state.PauseTiming();
    tvx::script::ResetScriptState();
    tvx::program::ResetConsole();
    sink.clear();
    tvx::program::g_console.capture = &sink;
    state.ResumeTiming();
    tvx::script::ScriptTextSplitter splitter(tvx::script::g_script.lines);
    for (size_t at = 0; at < text.size(); at += 4095)
      splitter.Feed(reinterpret_cast<const uint8_t*>(text.data() + at), std::min<size_t>(4095, text.size() - at));
    splitter.Finish();
    try {
      tvx::script::CompileScript();
    } catch (const tvx::base::ExitProgram&) {
      state.SkipWithError(("compile failed: " + sink).c_str());
      break;
    }
    benchmark::DoNotOptimize(tvx::script::g_script.lines.head);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  if (sink != "\n") state.SkipWithError(("compile failed: " + sink).c_str());
}

void InstallMessages() {
  // Message 213 is all the compile needs to report errors.
  std::vector<tvx::formats::MessageIndexEntry> index(222);
  std::vector<uint8_t> text;
  const std::string m = "Error Code %1 on line %2";
  index[213].lineCount = 1;
  text.push_back(uint8_t(m.size()));
  text.insert(text.end(), m.begin(), m.end());
  tvx::program::InstallMessages(std::move(index), std::move(text));
}

}  // namespace

// The four sizes are fitted to a linear model using the N given to SetComplexityN.
BENCHMARK(BM_LoadAndCompile)->Arg(10000)->Arg(25000)->Arg(50000)->Arg(100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  InstallMessages();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
