// The critical-error handler: a drive without disk or a failing device
// calls it from inside the file operation. It retries 14 times without a
// word; the 15th call shows a small box in the attention colours naming the
// drive (message 41) and the way out (message 206), waits for a key and
// answers: Escape fails the operation, any other key retries it. With the
// prompt off it answers fail at once, showing nothing. Every call records
// that a critical error happened.
//
// The box is drawn straight into the screen cells, never through the window
// stack, and the cells it covers (the shadow included) are put back exactly
// as they were.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace tvx::ui {

struct CriticalErrorState {
  bool seen = false;            // CriticalErrorSeen: set on every call; cleared by a retry and by its readers
  bool prompt = true;           // CriticalErrorPrompt: off, nothing is shown
  uint8_t silentRetries = 0;    // calls since the box was last shown
  // Asks in place of the box when set (tests): true to retry.
  bool (*askUser)(const dos::CriticalError& error) = nullptr;

  // The box, prepared once the screen is taken.
  bool prepared = false;
  std::string driveText;        // message 41 with "%" for the drive letter
  size_t letterAt = 0;          // position of that "%"
  std::string quitText;         // message 206 centred under it
  int width = 0;                // w: message 41 + 2 with a pop-up border
  int column = 0;               // c = 40 - w / 2
};

extern CriticalErrorState g_criticalError;

// The extended error information of a DOS error, as function 0x59 reports
// it: the code, the class, the suggested action and the locus.
struct ExtendedError {
  uint8_t code, errorClass, action, locus;
};
ExtendedError ExtendedErrorOf(const dos::CriticalError& e);

// The handler the platform calls.
dos::CriticalAnswer CriticalErrorHandler(const dos::CriticalError& e);

// Computes the texts and the geometry of the box (after the screen is taken).
void PrepareCriticalErrorBox();

// For the drive-ready probe: on, the box is shown after the silent retries;
// off, errors are only recorded.
void SetCriticalErrorPrompt(bool on);

// Start step 6: installs the handler with the platform.
void InstallCriticalErrorHandler();

// Back to the start values.
void ResetCriticalErrorState();

}  // namespace tvx::ui
