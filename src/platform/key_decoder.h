// Turns the bytes a terminal sends into key codes.
//
// Ordinary bytes are their characters (UTF-8 input becomes the code page
// 437 byte of the glyph, DEL becomes Backspace). Escape sequences of the CSI
// (ESC [) and SS3 (ESC O) families are read whole by their grammar and then
// looked up: first the terminal's own key strings (from terminfo), then the
// forms common terminals send for arrows, Home/End, Insert/Delete,
// PgUp/PgDn and F1–F12, with Shift, Ctrl and Alt. A sequence that names no
// key is dropped whole. A lone ESC is the Escape key once the escape delay
// passes without more bytes (the caller times that and calls Expire); ESC
// and a letter or digit is that Alt key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvx::display {

class KeyDecoder {
 public:
  // A key string the terminal sends (terminfo), checked before the built-in forms.
  void AddSequence(std::string_view bytes, uint16_t code);

  // Decodes bytes; complete keys are appended to `keys`.
  void Feed(const uint8_t* data, size_t size, std::deque<uint16_t>& keys);
  void Feed(std::string_view bytes, std::deque<uint16_t>& keys) {
    Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keys);
  }

  // What the terminal answered: its text area (CSI 8 ; rows ; columns t,
  // the answer to CSI 18 t) and how many device attributes (CSI ? … c, the
  // answer to CSI c, which every terminal gives: sent behind a query, it
  // says that no other answer is coming).
  struct Replies {
    int rows = 0, columns = 0;  // 0 until a size is reported
    int attributes = 0;
  };
  const Replies& TerminalReplies() const { return replies_; }
  void ForgetReplies() { replies_ = {}; }

  // An incomplete sequence (or a lone ESC) waits for more bytes.
  bool Pending() const { return state_ != State::kGround; }

  // The escape delay passed: a lone ESC becomes Escape, a lone ESC O is
  // Alt+O, anything else incomplete is dropped.
  void Expire(std::deque<uint16_t>& keys);

  void Reset();

 private:
  enum class State { kGround, kUtf8, kEscape, kCsi, kCsiBracket, kSs3 };

  void Byte(uint8_t b, std::deque<uint16_t>& keys);
  void Finish(std::deque<uint16_t>& keys);  // a complete escape sequence in seq_
  uint16_t Lookup() const;
  bool TakeReply();  // seq_ is an answer of the terminal: noted

  State state_ = State::kGround;
  std::string seq_;      // the escape sequence so far
  bool overlong_ = false;
  char32_t utf8_ = 0;
  int utf8Left_ = 0;
  std::vector<std::pair<std::string, uint16_t>> extra_;
  Replies replies_;
};

}  // namespace tvx::display
