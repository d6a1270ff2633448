// The display's backends: where the cells are shown and the keys come from.
//
// The display front (display.cpp) owns the cells, the cursor, the screen
// dumps and what is done when the keys end; a backend is a small adapter
// underneath it. It is handed the whole frame at every flush (never called
// cell by cell: the terminal compares rows itself) and delivers keys:
//
//   front                       backend
//   Take / GiveBack        →    Take / GiveBack     (alternate screen, raw keys)
//   Flush, FlushSoon       →    Show(frame), ShowSoon(frame)
//   WaitKey                →    WaitKey(frame, key) (shows the frame, blocks)
//   KeyWaiting             →    KeyWaiting(waiting)
//   DropTypeAhead          →    DropTypeAhead(dropped)
//   around a child program →    Suspend / Resume(frame)
//
// The terminal display (terminal.h) and the headless one (headless_backend.h)
// are the two the program chooses from; tests put a double of their own in
// their place with InitWithBackend.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace tvx::display {

// What a backend shows: the 80 x 25 cells and the cursor it should leave
// on them.
struct Frame {
  const Cell* cells = nullptr;  // kCellCount cells, row by row
  int cursorColumn = 0, cursorRow = 0;
  bool cursorVisible = false;
  bool blinking = true;  // attribute bit 7 blinks; off: it brightens the background
};

// The size of the backend's screen in cells.
struct ScreenSize {
  int columns = kColumns, rows = kRows;
};

// How the keys stand after a key call. Anything but kOpen ends the program.
enum class Input {
  kOpen,       // keys may come
  kOutOfKeys,  // the key script has no key left
  kLost,       // the terminal went away (end of input, hang-up)
  kLeave,      // the user asked to leave while the terminal was too small
};

struct KeyPress {
  uint16_t code = 0;
  // The key was in the keyboard buffer before the program waited (a poll
  // would have seen it, emptying the buffer would have dropped it).
  bool typedAhead = false;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // From Take to GiveBack the screen belongs to the program. clearScreen:
  // the ordinary screen is cleared and the cursor homed afterwards.
  virtual void Take() = 0;
  virtual void GiveBack(bool clearScreen) = 0;

  virtual ScreenSize Size() const = 0;

  // Shows the frame now; ShowSoon does so at a bounded rate (long work).
  virtual void Show(const Frame& frame) = 0;
  virtual void ShowSoon(const Frame& frame) { Show(frame); }

  // Shows the frame, then blocks until a key arrives (key filled in) or
  // the keys end (the Input says how).
  virtual Input WaitKey(const Frame& frame, KeyPress& key) = 0;
  // Whether a key is waiting, without blocking.
  virtual Input KeyWaiting(bool& waiting) = 0;
  // Empties the keyboard buffer. The keys dropped are appended to
  // `dropped` when it is given and the backend has them one by one (the
  // terminal; a key script holds them already).
  virtual Input DropTypeAhead(std::vector<uint16_t>* dropped) = 0;

  // Around a child program: the ordinary terminal back, then the screen
  // taken again and the frame repainted.
  virtual void Suspend() {}
  virtual void Resume(const Frame& frame) { (void)frame; }
  // Host text on the ordinary terminal, while suspended only.
  virtual void WriteWhileSuspended(std::string_view hostText) { (void)hostText; }
  virtual void Bell() {}

  // A key of the host's own (the terminal's media key): the handler sees
  // every key as it arrives and answers true for one it took, which the
  // program then never reads.
  virtual void SetHostKeyHandler(bool (*take)(uint16_t key)) { (void)take; }
  // Host text (UTF-8) on the bottom row for a moment, over the frame's
  // cells, which stay as they are: it goes when its time is up or when the
  // program draws on that row.
  virtual void ShowOverlay(const Frame& frame, std::string_view hostText) {
    (void)frame;
    (void)hostText;
  }
};

// Starts the display afresh on `backend` (tests: a double): the dump and log
// settings are read as Init reads them; Headless() answers `headless`.
void InitWithBackend(std::unique_ptr<Backend> backend, bool headless = false);

}  // namespace tvx::display
