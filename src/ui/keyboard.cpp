/*
 * Waits for keys and turns a bound button key into a run of its script procedure. ReadKey looks
 * the key up in g_keyboard.buttons; RunButton then calls the procedure through g_uiHooks, between
 * SaveScreenState and RestoreScreenState. While buttonRunning is set, ReadKey skips the lookup, so
 * button keys reach the procedure's own prompts as plain keys.
 */
#include "ui/keyboard.h"

#include <algorithm>

#include "base/text_util.h"
#include "ui/ui_hooks.h"

namespace tvx::ui {

namespace {

constexpr const char* kButtonNames[kButtonCount] = {"F1", "F2", "F3", "F4", "F5", "F6",
                                                    "F7", "F8", "F9", "F10", "Esc", "CtrlX"};
constexpr KeyCode kButtonKeys[kButtonCount] = {
    display::kKeyF1, display::kKeyF2, display::kKeyF3, display::kKeyF4,     display::kKeyF5,     display::kKeyF6,
    display::kKeyF7, display::kKeyF8, display::kKeyF9, display::kKeyF10, display::kKeyEscape, display::kKeyCtrlX};

void RunButton(ButtonSlot& slot) {
  KeyboardState& k = g_keyboard;
  // A key pressed while a child program's screen is shown (the prompt after
  // Run) runs its procedure on the installer's own screen.
  display::ResumeAfterChild();
  slot.busy = true;
  // The procedure is named here, before the screen is saved; runProcedure takes no argument, so
  // the name has to be handed over first.
  if (g_uiHooks.enterProcedure) g_uiHooks.enterProcedure(slot.procedure);
  SaveScreenState();
  HideCursor();
  k.buttonRunning = true;
  if (g_uiHooks.runProcedure) g_uiHooks.runProcedure();
  RestoreScreenState();
  HideCursor();
  k.buttonRunning = false;
  slot.busy = false;
}

KeyboardState InitialKeyboardState() {
  KeyboardState k;
  for (int i = 0; i < kButtonCount; ++i) k.buttons[size_t(i)].key = kButtonKeys[i];
  return k;
}

}  // namespace

KeyboardState g_keyboard = InitialKeyboardState();

void SaveScreenState() {
  KeyboardState& k = g_keyboard;
  if (k.saved) return;
  k.saved = std::make_unique<SavedScreenState>();
  std::copy(display::Cells(), display::Cells() + kScreenCells, k.saved->cells);
  k.saved->settings = g_settings;
}

void RestoreScreenState() {
  KeyboardState& k = g_keyboard;
  if (!k.saved) return;
  std::copy(k.saved->cells, k.saved->cells + kScreenCells, display::Cells());
  // Carried over the assignment below, so a change the procedure made to the box characters
  // outlasts it.
  const BoxChars boxChars = g_settings.popupBoxChars;
  g_settings = k.saved->settings;
  g_settings.popupBoxChars = boxChars;
  k.saved.reset();
}

void ResetButtonTable() {
  g_keyboard.buttonRunning = false;
  g_keyboard.saved.reset();
  for (int i = 0; i < kButtonCount; ++i) g_keyboard.buttons[size_t(i)] = ButtonSlot{kButtonKeys[i], "", false};
}

int ButtonSlotOfName(std::string_view name) {
  for (int i = 0; i < kButtonCount; ++i)
    if (base::EqualsNoCase(name, kButtonNames[i])) return i;
  return -1;
}

KeyCode ReadKey(bool keepTypeAhead) {
  if (!keepTypeAhead) display::DropTypeAhead();
  const KeyCode key = display::WaitKey();
  KeyboardState& k = g_keyboard;
  if (!k.buttonRunning) {
    for (ButtonSlot& slot : k.buttons) {
      if (slot.key != key || slot.key == 0) continue;
      // An unbound button is no special key: the loop ends and the caller gets the key itself, for
      // example Escape.
      if (slot.procedure.empty() || slot.busy) break;
      RunButton(slot);
      return 0;
    }
  }
  return key;
}

KeyCode ReadKeyCode() {
  // Type-ahead is dropped on each pass, so keys typed while a button procedure ran are discarded
  // too.
  for (;;)
    if (const KeyCode key = ReadKey(false)) return key;
}

KeyCode KeyUpper(KeyCode key) { return (key >= 'a' && key <= 'z') ? KeyCode(key - 32) : key; }

}  // namespace tvx::ui
