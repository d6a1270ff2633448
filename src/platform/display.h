// The 80 x 25 text screen and the keyboard.
//
// The program owns an array of 2000 cells (character byte, attribute byte);
// this front keeps them with the cursor and the screen dumps, and a backend
// (display_backend.h) shows them and delivers key codes. TARVENIX_DISPLAY
// chooses the backend: "terminal" (ncursesw set-up and keys, our own ANSI
// writer for the cells) or "headless" (key scripts; dumps are the output).
#pragma once

#include <cstdint>
#include <string_view>

namespace tvx::display {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCellCount = kColumns * kRows;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

// Key codes: an ordinary key is its character code (1 … 255); an extended
// key is its scan code × 256.
enum KeyCode : uint16_t {
  kKeyCtrlC = 3,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyShiftTab = 0x0F00,
  kKeyEnter = 13,
  kKeyEscape = 27,
  kKeyCtrlX = 24,
  kKeySpace = 32,
  kKeyF1 = 0x3B00, kKeyF2 = 0x3C00, kKeyF3 = 0x3D00, kKeyF4 = 0x3E00, kKeyF5 = 0x3F00,
  kKeyF6 = 0x4000, kKeyF7 = 0x4100, kKeyF8 = 0x4200, kKeyF9 = 0x4300, kKeyF10 = 0x4400,
  kKeyF11 = 0x8500, kKeyF12 = 0x8600,
  kKeyHome = 0x4700,
  kKeyUp = 0x4800,
  kKeyPgUp = 0x4900,
  kKeyLeft = 0x4B00,
  kKeyRight = 0x4D00,
  kKeyEnd = 0x4F00,
  kKeyDown = 0x5000,
  kKeyPgDn = 0x5100,
  kKeyInsert = 0x5200,
  kKeyDelete = 0x5300,
};

// Chooses the backend from TARVENIX_DISPLAY (default: terminal when standard
// input is a terminal and there is one to draw on, standard output or
// /dev/tty; else headless) and reads the key script of the headless backend,
// or TARVENIX_RECORD and TARVENIX_ACCESSIBLE for the terminal. Throws
// ConfigError for a malformed key script, an unreadable TARVENIX_KEYS_FILE, a
// recording that cannot be created, an unknown TARVENIX_DISPLAY value, or
// "terminal" without a terminal. Headless by default with no keys, the
// first Take says so on standard error. Calling it again starts afresh
// (tests).
void Init();
bool Headless();

// The program's screen. Writes become visible at the next Flush. At start
// every cell is a blank in attribute 0x07, the cursor is at 0,0 with the
// shape 0x0607 and blinking is on.
Cell* Cells();

// Taking the screen: from Take to GiveBack the display belongs to the
// program (alternate screen, raw keys); before and after, standard output is
// the ordinary terminal. GiveBack writes the final dump (TARVENIX_SCREEN_DUMP
// and the closing entry of TARVENIX_SCREEN_LOG) of the cells as they are,
// then leaves the alternate screen, which is what brings the DOS screen
// back: call it first in the exit cleanup's screen step, before the cursor
// is hidden and the saved DOS screen is written into the cells, so that the
// dump shows the program's last screen. clearScreen (the exit cleanup
// asked for a blank DOS screen) also clears the terminal and homes its
// cursor. GiveBack without Take does nothing (no dump is written for a run
// that never took the screen); a second GiveBack neither. Dumps are numbered
// from 1 in the order the run makes them: one per WaitKey, then the final one.
void Take();
void GiveBack(bool clearScreen = false);
bool Taken();

void Flush();        // show what changed now
void FlushSoon();    // flush at a bounded rate during long work

// The cursor, in 0-based screen positions, and its BIOS shape
// (start line << 8 | end line; a start line with bit 5 set hides it).
void SetCursor(int column, int row);
int CursorColumn();
int CursorRow();
void SetCursorShape(uint16_t shape);
uint16_t CursorShape();

bool CursorVisible();  // the shape's start line has bit 5 clear

// Blinking on means attribute bit 7 blinks; off means it selects a bright
// background (the program turns blinking off when it takes the screen).
// Blinking is on at start.
void SetBlinking(bool on);
bool Blinking();

// Keys. WaitKey flushes and blocks until a key arrives. KeyWaiting polls
// without blocking (headless: only keys typed ahead). DropTypeAhead empties
// the keyboard buffer. A headless run out of keys writes the final dump at
// once (the screen that waited; a later GiveBack keeps it), prints
// "tarvenix: headless: out of keys" and throws ExitProgram{124}. A terminal
// that goes away (end of input, hang-up) while a key is awaited ends the
// program with the code the fatal-exit source answers (default 255).
//
// A terminal smaller than 80 x 25 shows a request to enlarge it instead of
// the screen; keys typed meanwhile reach nothing, and Ctrl-C or Ctrl-X
// there ends the program with kLeftExitCode, whatever the script set.
uint16_t WaitKey();
bool KeyWaiting();
void DropTypeAhead();
void SetFatalExitCodeSource(int (*code)());
inline constexpr int kLeftExitCode = 255;

// The handler a terminal offers every key to before the program sees it; a
// key it takes (true) reaches nothing else. Kept for every later Init. The
// headless display takes its host's actions from the key script instead.
void SetHostKeyHandler(bool (*take)(uint16_t key));

// The media key of the terminal: F12 puts the next medium into the drive
// the installer last asked for a disk in, and names it on the bottom row.
// Where no drive holds several media it is an ordinary key (false). A
// recording notes the medium as the key script puts it in.
bool TakeMediaKey(uint16_t key);

// Around a child program: the terminal is restored (ordinary screen and
// modes), then taken again and repainted. Nothing happens headless or while
// the screen is not taken.
void SuspendForChild();
void ResumeAfterChild();
// While the terminal is handed to a child (between the two), writes code
// page 437 text on the ordinary terminal, after what the child left there
// ("\n" starts a new line). Nothing happens headless or when not suspended.
void WriteOnChildScreen(std::string_view text);

void Bell();  // the terminal bell; nothing headless

// Where the user's attention is: the highlighted menu item or the newest
// box, in screen positions (width 0: nowhere in particular). The screen
// code says so as it draws; the cells, the cursor and the dumps do not
// change. With TARVENIX_ACCESSIBLE=1 the terminal's cursor stays visible and
// sits on the focus's first cell, or on the cursor where the program shows
// one (a field); TARVENIX_RECORD notes the focus's first words beside each
// key.
void HintFocus(int column, int row, int width, int height);

}  // namespace tvx::display
