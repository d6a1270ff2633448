// The critical-error handler's record of what happened: DOS calls it when a
// disk operation fails in a way the user may fix (no disk, door open). It
// retries silently, then asks the user through its box; with the prompt
// off (the drive-ready probe) it shows nothing and gives up, so that the
// failing call returns and the prober sees CriticalErrorSeen.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace tvx::ui {

struct CriticalErrorState {
  bool seen = false;            // CriticalErrorSeen: set on every call; cleared by a retry and by readers
  bool prompt = true;           // CriticalErrorPrompt: show the box
  uint8_t silentRetries = 0;    // calls since the box was last shown
  // The box: shown on the drive's error, true to retry, false to give up.
  // Not installed: the handler gives up as if the user pressed Escape.
  bool (*askUser)(const dos::CriticalError& error) = nullptr;
};

extern CriticalErrorState g_criticalError;

void SetCriticalErrorPrompt(bool on);

// The handler: 14 silent retries, then the box (or, with the prompt off,
// nothing) and the user's answer.
dos::CriticalAnswer CriticalErrorHandler(const dos::CriticalError& error);

// Makes it the platform's critical-error handler.
void InstallCriticalErrorHandler();

}  // namespace tvx::ui
