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

namespace tvx::script {

namespace {

constexpr uint32_t kMostDelay = 86400000;   // one day
constexpr uint32_t kBeepMilliseconds = 160;

void Delay() {
  uint32_t ms = 0;
  for (char c : RequiredArgument(1, 147)) {
    if (!base::IsDigit(c) || ms >= kMostDelay) break;
    ms = ms * 10 + uint32_t(c - '0');
  }
  clock::DelayMilliseconds(ms);
}

void EndScript() {
  bool quiet = false;
  if (HasArgument(1)) quiet = base::EqualsNoCase(ExpandText(Argument(1)), "Quietly");
  NormalEnd(quiet);
}

void SetBetaTestMode() { g_script.betaTestMode = OnOffArgument(167, 173); }
void SetDirectVideo() { g_script.directVideo = OnOffArgument(146, 146); }
void SetTraceMode() { g_run.traceMode = OnOffArgument(170, 170); }
void SetSound() { g_run.soundOn = OnOffArgument(169, 14); }

// A DefineVariables block that was not first in the script is passed over.
void DefineVariables() { SkipToCloser(cmd::EndDefineVariables); }

}  // namespace

void Beep() {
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
}

}  // namespace tvx::script
