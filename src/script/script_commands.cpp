#include "script/script_commands.h"

#include "base/text_util.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "script/command_support.h"
#include "script/errors.h"
#include "script/expand.h"
#include "script/interpreter.h"
#include "script/run_state.h"
#include "script/script_state.h"
#include "script/static_check.h"

namespace tvx::script {

namespace {

constexpr uint32_t kMostDelay = 86400000;   // one day
constexpr uint32_t kBeepMilliseconds = 160;

// The milliseconds of a Delay line: the leading digits of argument 1, not
// expanded, read up to a day (script error 147 without an argument).
uint32_t DelayArgument() {
  uint32_t ms = 0;
  for (char c : RequiredArgument(1, 147)) {
    if (!base::IsDigit(c) || ms >= kMostDelay) break;
    ms = ms * 10 + uint32_t(c - '0');
  }
  return ms;
}

void Delay() { clock::DelayMilliseconds(DelayArgument()); }

void EndScript() {
  bool quiet = false;
  if (HasArgument(1)) quiet = base::EqualsNoCase(ExpandText(Argument(1)), "Quietly");
  NormalEnd(quiet);
}

// The switches: the whole of argument 1, not expanded, as ON or OFF, with
// their own errors for a missing argument and for another word.
bool BetaTestModeArgument() { return OnOffArgument(167, 173); }
bool DirectVideoArgument() { return OnOffArgument(146, 146); }
bool TraceModeArgument() { return OnOffArgument(170, 170); }
bool SoundArgument() { return OnOffArgument(169, 14); }

void SetBetaTestMode() { g_script.betaTestMode = BetaTestModeArgument(); }
void SetDirectVideo() { g_script.directVideo = DirectVideoArgument(); }
void SetTraceMode() { g_run.traceMode = TraceModeArgument(); }
void SetSound() { g_run.soundOn = SoundArgument(); }

// A DefineVariables block that was not first in the script is passed over.
void DefineVariables() { SkipToCloser(cmd::EndDefineVariables); }

}  // namespace

void Beep() {
  // With sound off the pause is left out as well as the bell.
  if (!g_run.soundOn) return;
  display::Bell();
  clock::DelayMilliseconds(kBeepMilliseconds);
}

void RegisterScriptCommands() {
  SetHandler(cmd::Beep, Beep);
  SetHandler(cmd::Delay, Delay);
  SetHandler(cmd::EndScript, EndScript);
  SetHandler(cmd::SoLong, EndScript);
  SetHandler(cmd::SetBetaTestMode, SetBetaTestMode);
  SetHandler(cmd::SetDirectVideo, SetDirectVideo);
  SetHandler(cmd::SetSound, SetSound);
  SetHandler(cmd::SetTraceMode, SetTraceMode);
  SetHandler(cmd::DefineVariables, DefineVariables);
  SetArgumentCheck(cmd::Delay, Checked<DelayArgument>);
  SetArgumentCheck(cmd::SetBetaTestMode, Checked<BetaTestModeArgument>);
  SetArgumentCheck(cmd::SetDirectVideo, Checked<DirectVideoArgument>);
  SetArgumentCheck(cmd::SetTraceMode, Checked<TraceModeArgument>);
  SetArgumentCheck(cmd::SetSound, Checked<SoundArgument>);
}

}  // namespace tvx::script
