// Running a compiled script in memory: 100,000 lines of assignments and
// counters through the dispatch table, the argument split and the
// expansion, each line run once, reported in lines per second. Each kind
// of line also runs on its own, so that a slow path shows by name. A loop
// of 1,000,000 rounds of IncrementNumber, If and GoTo measures the control
// flow.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "base/exit.h"
#include "program/console.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/script_state.h"
#include "script/script_text.h"
#include "start/wiring.h"

namespace {

// Counts body lines only; the declarations and the closing SoLong are left out of the rate.
constexpr int kLines = 100000;

const char* const kDeclarations =
    "DefineVariables\r\n"
    "Number [Count] := 1\r\n"
    "Number [Total]\r\n"
    "Text [Disk] := DISK1\r\n"
    "Text [Name] := \"Product\"\r\n"
    "Directory [Target] := C:\\APPS\r\n"
    "Logical [Done]\r\n"
    "EndDefineVariables\r\n";

// The first and last entries set [Count] and [Disk] back, so each round of the mix increments from
// the same values however long the script is.
const std::vector<std::string>& Mix() {
  static const std::vector<std::string> mix = {
      "[Count] := 12",
      "IncrementNumber [Count]",
      "[Total] := [Total] + [Count] - 10",
      "DecrementNumber [Count]",
      "[Name] := Installing [Disk] into [Target]",
      "IncrementString [Disk]",
      "[Target] := C:\\APPS\\[Disk]",
      "[Done] := Yes",
      "[Number3] := LengthOf [Name]",
      "[String1] := SubStringOf \"[Name]\" from 1 to 10",
      "[TARVENIXExitCode] := 0",
      "[Disk] := DISK1",
  };
  return mix;
}

std::string MakeScript(const std::vector<std::string>& body, int lines) {
  std::string text = kDeclarations;
  // Repeats the body in turn and may stop partway through it: 100,000 lines of 12 kinds are 8,333
  // full rounds and 4 lines more. Body lines must therefore not open a block.
  for (int n = 0; n < lines; ++n) text += body[size_t(n) % body.size()] + "\r\n";
  text += "SoLong Quietly\r\n";
  return text;
}

bool Load(const std::string& text) {
  static std::string sink;   // the run may print too
  sink.clear();
  tvx::start::ResetProgramState();
  tvx::program::g_console.capture = &sink;
  tvx::script::ScriptTextSplitter splitter(tvx::script::g_script.lines);
  splitter.Feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  splitter.Finish();
  try {
    tvx::script::CompileScript();
  } catch (const tvx::base::ExitProgram&) {
    return false;
  }
  return true;
}

// Each round loads the script afresh, outside the time, so that every line
// runs for the first time (a line that runs again finds its argument split
// kept).
void RunScript(benchmark::State& state, const std::vector<std::string>& body) {
  const std::string script = MakeScript(body, kLines);
  for (auto _ : state) {
    state.PauseTiming();
    const bool loaded = Load(script);
    state.ResumeTiming();
    if (!loaded) {
      state.SkipWithError("the script does not compile");
      break;
    }
    try {
      tvx::script::Run();
    } catch (const tvx::base::ExitProgram& e) {
      if (e.code != 0) {
        state.SkipWithError(("the run stopped with " + std::to_string(e.code)).c_str());
        break;
      }
    }
  }
  state.counters["lines/s"] = benchmark::Counter(double(kLines) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_AssignmentsAndCounters(benchmark::State& state) { RunScript(state, Mix()); }

void BM_OneKindOfLine(benchmark::State& state) {
  const std::string& line = Mix()[size_t(state.range(0))];
  state.SetLabel(line);
  // The two assignments after the line restore what it may have changed, so counters and disk
  // names don't drift. Only every third line is the one named, and the rate covers all three.
  RunScript(state, {line, "[Disk] := DISK1", "[Count] := 12"});
}

// Each round runs four lines: the label, IncrementNumber, If and GoTo.
void BM_CounterLoop(benchmark::State& state) {
  constexpr int kRounds = 1000000;
  constexpr int kLinesPerRound = 4;
  std::string text = kDeclarations;
  text += "[Count] := 0\r\n"
          ":Again\r\n"
          "IncrementNumber [Count]\r\n"
          "If [Count] < " + std::to_string(kRounds) + "\r\n"
          "GoTo Again\r\n"
          "EndIf\r\n"
          "SoLong Quietly\r\n";
  if (!Load(text)) {
    state.SkipWithError("the script does not compile");
    return;
  }
  for (auto _ : state) {
    try {
      tvx::script::Run();
    } catch (const tvx::base::ExitProgram& e) {
      if (e.code != 0) {
        state.SkipWithError(("the run stopped with " + std::to_string(e.code)).c_str());
        break;
      }
    }
  }
  state.counters["lines/s"] = benchmark::Counter(double(kRounds) * kLinesPerRound * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_CounterLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssignmentsAndCounters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneKindOfLine)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("TARVENIX_DELAY_SCALE", "0", 1);
  tvx::start::WireProgram();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
