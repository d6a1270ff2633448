/*
 * Hands the addresses of the screen functions to the hook tables of the start sequence, the
 * message module and the user interface, and asks the question about a forced drive; the hooks
 * take effect only after InstallUiHooks has run.
 */
#include "ui/ui_setup.h"

#include <string>

#include "program/messages.h"
#include "program/start_hooks.h"
#include "ui/boxes.h"
#include "ui/critical_error.h"
#include "ui/screen.h"
#include "ui/ui_hooks.h"
#include "ui/windows.h"

namespace tvx::ui {

namespace {

constexpr int kMsgRemovableDrive = 56;

void ForceMonochrome() { g_screen.colourDisplay = false; }

}  // namespace

void InstallUiHooks() {
  program::StartHooks& h = program::g_startHooks;
  h.installCriticalErrorHandler = &InstallCriticalErrorHandler;
  h.hideCursor = &HideCursor;
  h.forceMonochrome = &ForceMonochrome;
  h.takeScreen = &TakeScreen;
  h.restoreScreen = &RestoreDosScreen;
  h.restoreBlinkingAndCursor = &RestoreBlinkingAndCursor;
  program::g_messageHooks.wrapWidth = &PopupWrapWidth;
  g_uiHooks.prepareCriticalErrorBox = &PrepareCriticalErrorBox;
}

bool AskForcedDriveRemovable(char drive) {
  const AttributeWord popup = g_settings.popupAttr;
  // Changed only while the box is up; the old value goes back before the answer is returned.
  g_settings.popupAttr = g_settings.attentionAttr;
  const std::string letter(1, drive);
  const bool yes = YesNoBox(-1, -1, "NONE", program::MessageLines(kMsgRemovableDrive, {letter}));
  g_settings.popupAttr = popup;
  return yes;
}

}  // namespace tvx::ui
