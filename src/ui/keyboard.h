// Every key the program reads during a run, and the script's buttons: twelve
// keys (F1 … F10, Escape, Ctrl-X) that LetButton binds to procedures. A
// bound key pressed while the program waits runs its procedure at once, on
// a saved screen that is put back afterwards; the waiting code sees 0.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ui/screen.h"

namespace tvx::ui {

using KeyCode = uint16_t;

inline constexpr int kButtonCount = 12;

struct ButtonSlot {
  KeyCode key = 0;
  std::string procedure;   // upper case; empty: not bound
  bool busy = false;
};

// What a button procedure runs on: the whole screen and the screen settings
// (the pop-up box characters, the window stack and the cursor excepted).
struct SavedScreenState {
  display::Cell cells[kScreenCells];
  ScreenSettings settings;
};

struct KeyboardState {
  std::array<ButtonSlot, kButtonCount> buttons;
  bool buttonRunning = false;
  std::unique_ptr<SavedScreenState> saved;   // one level
};

extern KeyboardState g_keyboard;

// The one-level save of the screen state that surrounds a button procedure:
// the 2000 cells and the screen settings. Saving does nothing while a state
// is already saved; restoring puts it back (the pop-up box characters stay
// as they are) and empties the save, and does nothing without one.
void SaveScreenState();
void RestoreScreenState();

// Sets the twelve keys of the button table and unbinds them all.
void ResetButtonTable();

// The slot of a LetButton key name ("F1" … "F10", "Esc", "CtrlX", any
// case), or -1.
int ButtonSlotOfName(std::string_view name);

// Reads one key; unless keepTypeAhead, keys typed ahead are dropped first.
// Returns 0 when the key ran a button procedure.
KeyCode ReadKey(bool keepTypeAhead = false);

// ReadKey until it returns a key.
KeyCode ReadKeyCode();

// ASCII upper case of a key code's character.
KeyCode KeyUpper(KeyCode key);

}  // namespace tvx::ui
