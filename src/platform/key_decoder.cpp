/*
 * Feed runs each byte through Byte, a state machine that emits a key at once or collects an escape
 * sequence in seq_. The state stays in the object between calls, so a character or sequence split
 * over two reads still decodes. At a final byte Finish offers seq_ to TakeReply, so that a
 * terminal's answer does not become a key, and then to Lookup, where 0 means no key. What is
 * unfinished stays pending until more bytes, Expire or Reset.
 */
#include "platform/key_decoder.h"

#include "platform/cp437.h"
#include "platform/display.h"

namespace tvx::display {

namespace {

// Bytes past this length are not stored, but the sequence is still read to its final byte;
// otherwise its tail would come out as typed characters.
constexpr size_t kMaxSequence = 32;

// The keys with Shift, Ctrl and Alt forms, and their scan codes.
enum Named { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
             // The order is that of the rows in kScans, and Lookup computes kF1 + (final - 'A'),
             // so the function keys must stay consecutive.
             kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kNamedCount };

struct Scan {
  uint8_t plain, shift, ctrl, alt;
};

constexpr Scan kScans[kNamedCount] = {
    {0x48, 0x48, 0x8D, 0x98}, {0x50, 0x50, 0x91, 0xA0}, {0x4B, 0x4B, 0x73, 0x9B},
    {0x4D, 0x4D, 0x74, 0x9D}, {0x47, 0x47, 0x77, 0x97}, {0x4F, 0x4F, 0x75, 0x9F},
    {0x49, 0x49, 0x84, 0x99}, {0x51, 0x51, 0x76, 0xA1}, {0x52, 0x52, 0x92, 0xA2},
    {0x53, 0x53, 0x93, 0xA3},
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
};

// xterm modifier parameter: 1 + (1 Shift | 2 Alt | 4 Ctrl).
uint16_t WithModifier(int named, int modifier) {
  const Scan& s = kScans[named];
  // Ctrl wins over Alt and Alt over Shift: modifier 6 gives bits 5 (Ctrl and Shift) and takes the
  // ctrl column. 0 and 1 both mean no modifier.
  int bits = modifier > 1 ? modifier - 1 : 0;
  uint8_t scan = (bits & 4) ? s.ctrl : (bits & 2) ? s.alt : (bits & 1) ? s.shift : s.plain;
  return static_cast<uint16_t>(scan << 8);
}

// Alt with a letter or digit: the scan code of that key.
uint16_t AltKey(uint8_t b) {
  static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (b >= 'a' && b <= 'z') return static_cast<uint16_t>(kLetters[b - 'a'] << 8);
  if (b >= 'A' && b <= 'Z') return static_cast<uint16_t>(kLetters[b - 'A'] << 8);
  if (b >= '1' && b <= '9') return static_cast<uint16_t>((0x78 + (b - '1')) << 8);
  if (b == '0') return 0x8100;
  return 0;
}

// The numbered keys of "ESC [ n ~" (vt220, xterm, rxvt, linux, putty).
int TildeKey(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: return kF1; case 12: return kF2; case 13: return kF3; case 14: return kF4;
    case 15: return kF5; case 17: return kF6; case 18: return kF7; case 19: return kF8;
    case 20: return kF9; case 21: return kF10; case 23: return kF11; case 24: return kF12;
    default: return -1;
  }
}

// The keys named by a final letter in CSI and SS3 forms.
int LetterKey(char f) {
  switch (f) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    default: return -1;
  }
}

// Reads the numeric parameters "n;m" of a sequence body; false for anything else.
bool Parameters(std::string_view body, int (&p)[2], int& count) {
  p[0] = p[1] = 0;
  // An empty body has no parameters, while a lone ";" has two, both 0. "1;5" gives p = {1, 5}; a
  // second ";" is refused, which keeps the index within p.
  count = body.empty() ? 0 : 1;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      int& v = p[count - 1];
      v = v * 10 + (c - '0');
      // Checked after each digit, so v is at most 9999 before the next step and cannot overflow.
      if (v > 9999) return false;
    } else if (c == ';' && count == 1) {
      count = 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void KeyDecoder::AddSequence(std::string_view bytes, uint16_t code) {
  // Code 0 is refused because Lookup uses it for no key. For a string given twice, the first code
  // stays.
  if (bytes.size() < 2 || bytes[0] != '\x1b' || code == 0) return;
  for (auto& e : extra_)
    if (e.first == bytes) return;
  extra_.emplace_back(std::string(bytes), code);
}

void KeyDecoder::Reset() {
  state_ = State::kGround;
  seq_.clear();
  overlong_ = false;
  utf8Left_ = 0;
}

void KeyDecoder::Feed(const uint8_t* data, size_t size, std::deque<uint16_t>& keys) {
  for (size_t i = 0; i < size; ++i) Byte(data[i], keys);
}

void KeyDecoder::Expire(std::deque<uint16_t>& keys) {
  if (state_ == State::kEscape) {
    keys.push_back(kKeyEscape);
  } else if (state_ == State::kSs3 && seq_.size() == 2) {
    keys.push_back(AltKey('O'));
  }
  Reset();
}

uint16_t KeyDecoder::Lookup() const {
  // Compared with the whole of seq_, ESC included, and before the length test, so a two-byte
  // string can match too.
  for (const auto& e : extra_)
    if (e.first == seq_) return e.second;
  // After an overlong sequence seq_.back() need not be its final byte. The length test also keeps
  // size() - 3 below from wrapping.
  if (overlong_ || seq_.size() < 3) return 0;
  char introducer = seq_[1];
  char final = seq_.back();
  std::string_view body(seq_.data() + 2, seq_.size() - 3);
  if (introducer == '[' && seq_.size() == 4 && seq_[2] == '[') {
    // Linux console: ESC [ [ A … E are F1 … F5.
    if (final >= 'A' && final <= 'E') return WithModifier(kF1 + (final - 'A'), 1);
    return 0;
  }
  int p[2];
  int count;
  if (!Parameters(body, p, count)) return 0;
  if (introducer == '[') {
    if (final == '~' || final == '$' || final == '^' || final == '@') {
      int named = count >= 1 ? TildeKey(p[0]) : -1;
      if (named < 0) return 0;
      int modifier = count == 2 ? p[1] : 1;
      if (final == '$') modifier = 2;        // rxvt Shift
      else if (final == '^') modifier = 5;   // rxvt Ctrl
      else if (final == '@') modifier = 6;   // rxvt Ctrl+Shift
      return WithModifier(named, modifier);
    }
    if (final == 'Z' && count == 0) return kKeyShiftTab;
    if (final >= 'a' && final <= 'd' && count == 0)  // rxvt Shift+arrows
      return WithModifier(LetterKey(static_cast<char>(final - 'a' + 'A')), 2);
    int named = LetterKey(final);
    if (named < 0) return 0;
    int modifier = count == 2 ? p[1] : 1;
    if (count == 1 && p[0] > 1) modifier = p[0];  // ESC [ 5 A, as some terminals send
    return WithModifier(named, modifier);
  }
  // SS3: ESC O, an optional modifier, a final letter.
  int modifier = count >= 1 ? p[count - 1] : 1;
  // The last parameter is the modifier here, so ESC O 5 P and ESC O 1 ; 5 P both give Ctrl+F1,
  // 0x5E00.
  int named = LetterKey(final);
  if (named >= 0) return WithModifier(named, modifier);
  if (final >= 'a' && final <= 'd')  // rxvt Ctrl+arrows
    return WithModifier(LetterKey(static_cast<char>(final - 'a' + 'A')), 5);
  // The keypad in application mode.
  if (final == 'M') return kKeyEnter;
  if (final >= 'p' && final <= 'y') return static_cast<uint16_t>('0' + (final - 'p'));
  switch (final) {
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    default: return 0;
  }
}

bool KeyDecoder::TakeReply() {
  if (overlong_ || seq_.size() < 4 || seq_[1] != '[') return false;
  const char final = seq_.back();
  if (final == 'c' && seq_[2] == '?') {
    ++replies_.attributes;
    return true;
  }
  // A sequence of length 4 cannot pass this test, as seq_[3] would be the final byte and not ';',
  // so size() - 5 below cannot wrap. In ESC [ 8 ; 24 ; 80 t the part read is "24;80".
  if (final != 't' || seq_[2] != '8' || seq_[3] != ';') return false;
  int p[2], count;
  if (!Parameters(std::string_view(seq_).substr(4, seq_.size() - 5), p, count) || count != 2) return false;
  replies_.rows = p[0];
  replies_.columns = p[1];
  return true;
}

void KeyDecoder::Finish(std::deque<uint16_t>& keys) {
  if (TakeReply()) {
    Reset();
    return;
  }
  uint16_t code = Lookup();
  if (code) keys.push_back(code);
  Reset();
}

void KeyDecoder::Byte(uint8_t b, std::deque<uint16_t>& keys) {
  switch (state_) {
    case State::kGround:
      if (b == 0x1B) {
        state_ = State::kEscape;
        seq_.assign(1, '\x1b');
      } else if (b < 0x80) {
        // DEL is what most terminals send for Backspace; Ctrl+Space is NUL.
        keys.push_back(b == 0x7F ? kKeyBackspace : b == 0 ? 0x0300 : b);
      } else if (b >= 0xC2 && b <= 0xF4) {
        state_ = State::kUtf8;
        // The lead byte fixes how many bytes follow and which of its own bits count. For C3 A9 one
        // byte follows and 0x03 is kept; then (0x03 << 6) | 0x29 gives 0xE9.
        utf8Left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        utf8_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
      }
      return;  // stray continuation bytes are dropped

    case State::kUtf8:
      if ((b & 0xC0) != 0x80) {
        // The byte is read again from the ground state, so an ESC here still starts a sequence.
        // Reset has to come first, or Byte would call itself without end.
        Reset();
        Byte(b, keys);
        return;
      }
      utf8_ = (utf8_ << 6) | (b & 0x3F);
      if (--utf8Left_ == 0) {
        int glyph = cp437::FromUnicode(utf8_);
        if (glyph > 0) keys.push_back(static_cast<uint16_t>(glyph));
        Reset();
      }
      return;

    case State::kEscape:
      if (b == '[') {
        state_ = State::kCsi;
        seq_ += '[';
      } else if (b == 'O') {
        state_ = State::kSs3;
        seq_ += 'O';
      } else if (b == 0x1B) {
        keys.push_back(kKeyEscape);  // the first ESC was a key of its own
      } else {
        seq_ += static_cast<char>(b);
        // seq_ is too short for the built-in forms, so only an added sequence can match before Alt
        // is tried. ESC a gives 0x1E00; if neither knows the byte, both bytes are dropped.
        uint16_t code = Lookup();
        if (!code) code = AltKey(b);
        if (code) keys.push_back(code);
        Reset();
      }
      return;

    case State::kCsi:
    case State::kSs3:
      if (b < 0x20 || b >= 0x7F) {
        // A control byte breaks the sequence off: drop it, read the byte afresh.
        Reset();
        Byte(b, keys);
        return;
      }
      if (seq_.size() < kMaxSequence) seq_ += static_cast<char>(b);
      else overlong_ = true;
      // '[' lies in the range of final bytes, so without this state ESC [ [ would end here and the
      // letter after it would come out as typed text.
      if (state_ == State::kCsi && seq_.size() == 3 && b == '[') {
        state_ = State::kCsiBracket;
        return;
      }
      // Final bytes end the sequence; rxvt also ends Shift forms with '$'.
      if ((b >= 0x40 && b <= 0x7E) ||
          (b == '$' && state_ == State::kCsi && seq_.size() > 3 && seq_[2] >= '0' && seq_[2] <= '9'))
        Finish(keys);
      return;

    case State::kCsiBracket:
      if (b < 0x20 || b >= 0x7F) {
        Reset();
        Byte(b, keys);
        return;
      }
      // seq_ has three bytes here, so no length check is needed; this one makes the four that
      // Lookup expects of the Linux console form.
      seq_ += static_cast<char>(b);
      Finish(keys);
      return;
  }
}

}  // namespace tvx::display
