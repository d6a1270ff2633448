// Recorded keys (TARVENIX_RECORD): the keys pressed on the terminal written
// as a key script that replays the same run headless with TARVENIX_KEYS_FILE.
//
//   # tarvenix: keys recorded from the terminal; replay with TARVENIX_KEYS_FILE
//   Enter           # Welcome to Lumen Notes
//   ~Esc Down       # Full installation
//
// One line per key wait: the typed-ahead keys emptied from the keyboard
// buffer since the last wait (with ~) and the media put in with the media
// key (Media:A=2), the key the wait returned (with ~
// when it had been typed ahead), then as a comment the first words of what
// the program showed at the wait. Each line is flushed as it is written, so
// a run cut short keeps the keys up to its end.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/display_backend.h"

namespace tvx::display {

class KeyRecorder {
 public:
  KeyRecorder() = default;
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;
  ~KeyRecorder() { Close(); }

  // Creates (or empties) the file and writes the heading; false, with errno
  // set, when it cannot.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // Writes what is pending and closes the file.
  void Close();

  // A typed-ahead key emptied from the buffer: it goes on the next line.
  void Dropped(uint16_t code);
  // Another token for the next line (a medium put in: "Media:A=2").
  void Note(std::string token);
  // A key wait returned `key` while the screen showed `words`: one line.
  void Waited(const KeyPress& key, std::string_view words);
  // The dropped keys not yet written, on a line of their own.
  void FlushDropped();

  // The line for a wait (without the line end).
  static std::string Line(const std::vector<std::string>& tokens, std::string_view words);

 private:
  void WriteLine(const std::string& line);

  std::FILE* file_ = nullptr;
  std::vector<std::string> pending_;
};

// The first words of the cells inside a rectangle, as UTF-8 separated by
// single blanks: blanks and the frame and shading glyphs separate words.
// At most `maxWords` words and about 60 bytes.
std::string FirstWords(const Cell* cells, int column, int row, int width, int height, size_t maxWords = 8);

}  // namespace tvx::display
