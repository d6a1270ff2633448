#include "ui/critical_error.h"

namespace tvx::ui {

namespace {
constexpr uint8_t kSilentRetries = 15;
}

CriticalErrorState g_criticalError;

void SetCriticalErrorPrompt(bool on) { g_criticalError.prompt = on; }

dos::CriticalAnswer CriticalErrorHandler(const dos::CriticalError& error) {
  CriticalErrorState& c = g_criticalError;
  ++c.silentRetries;
  c.seen = true;
  if (c.silentRetries < kSilentRetries) return dos::CriticalAnswer::Retry;
  c.silentRetries = 0;
  // Without the prompt the call must come back failed, never loop.
  if (!c.prompt || !c.askUser) return dos::CriticalAnswer::Fail;
  if (!c.askUser(error)) return dos::CriticalAnswer::Fail;
  c.seen = false;
  return dos::CriticalAnswer::Retry;
}

void InstallCriticalErrorHandler() { dos::SetCriticalErrorHandler(&CriticalErrorHandler); }

}  // namespace tvx::ui
