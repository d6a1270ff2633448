#include "platform/key_script.h"


#include "base/exit.h"
#include "base/text_util.h"
#include "platform/cp437.h"
#include "platform/display.h"

namespace tvx::display {

namespace {

struct NamedKey {
  std::string_view name;
  uint16_t code;
};

constexpr NamedKey kNames[] = {
    {"Enter", kKeyEnter},   {"Esc", kKeyEscape},       {"Escape", kKeyEscape},
    {"Space", kKeySpace},   {"Backspace", kKeyBackspace}, {"Tab", kKeyTab},
    {"ShiftTab", kKeyShiftTab}, {"Shift+Tab", kKeyShiftTab},
    {"Up", kKeyUp},         {"Down", kKeyDown},        {"Left", kKeyLeft},
    {"Right", kKeyRight},   {"Home", kKeyHome},        {"End", kKeyEnd},
    {"PgUp", kKeyPgUp},     {"PageUp", kKeyPgUp},      {"PgDn", kKeyPgDn},
    {"PageDown", kKeyPgDn}, {"Del", kKeyDelete},       {"Delete", kKeyDelete},
    {"Ins", kKeyInsert},    {"Insert", kKeyInsert},
    {"F1", kKeyF1}, {"F2", kKeyF2}, {"F3", kKeyF3}, {"F4", kKeyF4}, {"F5", kKeyF5},
    {"F6", kKeyF6}, {"F7", kKeyF7}, {"F8", kKeyF8}, {"F9", kKeyF9}, {"F10", kKeyF10},
    {"F11", kKeyF11}, {"F12", kKeyF12},
};

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r'; }

// The key of one typed character: its code page 437 byte, or 0.
uint16_t CharacterKey(char32_t cp) {
  if (cp == '\t') return kKeyTab;
  int b = cp437::FromUnicode(cp);
  return b > 0 ? static_cast<uint16_t>(b) : 0;
}

// A key by its code: 0x and one to four hex digits, not 0.
uint16_t HexKey(std::string_view token) {
  if (token.size() < 3 || token.size() > 6 || token[0] != '0' || (token[1] != 'x' && token[1] != 'X')) return 0;
  unsigned code = 0;
  for (char c : token.substr(2)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return 0;
    code = code * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<uint16_t>(code);
}

// Keeps a total on the expanded script so a huge count cannot exhaust memory.
constexpr size_t kMaxEntries = 1'000'000;
constexpr uint32_t kMaxCount = 1'000'000;

class Parser {
 public:
  Parser(std::string_view text, std::string_view source) : s_(text), source_(source) {}

  std::vector<ScriptedKey> Run() {
    while (true) {
      while (i_ < s_.size() && IsSeparator(s_[i_])) ++i_;
      if (i_ >= s_.size()) break;
      if (s_[i_] == '#') {  // a comment, to the end of the line
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
        continue;
      }
      Token();
    }
    return std::move(keys_);
  }

 private:
  [[noreturn]] void Fail(std::string_view what, std::string_view token) {
    throw base::ConfigError(std::string(source_) + ": " + std::string(what) + " \"" + std::string(token) + "\"");
  }

  void Add(uint16_t code, bool ahead, uint32_t count) {
    if (!keys_.empty() && keys_.back().code == code && keys_.back().typedAhead == ahead &&
        keys_.back().count + static_cast<uint64_t>(count) <= 0xFFFFFFFFu) {
      keys_.back().count += count;
      return;
    }
    if (keys_.size() >= kMaxEntries) throw base::ConfigError(std::string(source_) + ": key script too long");
    keys_.push_back({code, ahead, count});
  }

  // Reads "*N" at the end of a token; `token` is the whole token for messages.
  uint32_t Count(std::string_view digits, std::string_view token) {
    if (digits.empty()) Fail("bad count in", token);
    uint64_t n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') Fail("bad count in", token);
      n = n * 10 + static_cast<uint64_t>(c - '0');
      if (n > kMaxCount) Fail("count too large in", token);
    }
    if (n == 0) Fail("bad count in", token);
    return static_cast<uint32_t>(n);
  }

  void Token() {
    size_t start = i_;
    bool ahead = false;
    if (s_[i_] == '~' && i_ + 1 < s_.size() && !IsSeparator(s_[i_ + 1])) {
      ahead = true;
      ++i_;
    }
    if (s_[i_] == '"') {
      Text(start, ahead);
      return;
    }
    size_t end = i_;
    while (end < s_.size() && !IsSeparator(s_[end])) ++end;
    std::string_view token = s_.substr(start, end - start);
    std::string_view body = s_.substr(i_, end - i_);
    i_ = end;

    uint32_t count = 1;
    size_t star = body.rfind('*');
    if (star != std::string_view::npos && star > 0 && star + 1 < body.size()) {
      count = Count(body.substr(star + 1), token);
      body = body.substr(0, star);
    }
    uint16_t code = KeyCodeByName(body);
    if (code == 0) code = HexKey(body);
    if (code == 0) {
      size_t end = 0;
      int32_t cp = cp437::DecodeUtf8(body, end);
      if (end == body.size() && cp > 0x20) code = CharacterKey(static_cast<char32_t>(cp));
    }
    if (code == 0) Fail("unknown key", token);
    Add(code, ahead, count);
  }

  // A quoted text, optionally followed by *N.
  void Text(size_t start, bool ahead) {
    ++i_;  // opening quote
    std::vector<uint16_t> chars;
    bool closed = false;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n' || c == '\r') break;
      if (c == '"') { ++i_; closed = true; break; }
      if (c == '\\' && i_ + 1 < s_.size() && (s_[i_ + 1] == '"' || s_[i_ + 1] == '\\')) {
        chars.push_back(static_cast<uint8_t>(s_[i_ + 1]));
        i_ += 2;
        continue;
      }
      size_t next = i_;
      int32_t cp = cp437::DecodeUtf8(s_, next);
      uint16_t code = cp >= 0 ? CharacterKey(static_cast<char32_t>(cp)) : 0;
      if (code == 0) {
        size_t end = i_;
        while (end < s_.size() && s_[end] != '\n' && s_[end] != '"') ++end;
        Fail("character without a key in", s_.substr(start, end - start));
      }
      chars.push_back(code);
      i_ = next;
    }
    if (!closed) Fail("unterminated text", s_.substr(start, i_ - start));
    size_t end = i_;
    while (end < s_.size() && !IsSeparator(s_[end])) ++end;
    std::string_view token = s_.substr(start, end - start);
    std::string_view rest = s_.substr(i_, end - i_);
    i_ = end;
    uint32_t count = 1;
    if (!rest.empty()) {
      if (rest[0] != '*') Fail("unknown key", token);
      count = Count(rest.substr(1), token);
    }
    if (chars.size() * static_cast<uint64_t>(count) > kMaxEntries)
      throw base::ConfigError(std::string(source_) + ": key script too long");
    for (uint32_t k = 0; k < count; ++k)
      for (uint16_t c : chars) Add(c, ahead, 1);
  }

  std::string_view s_;
  std::string_view source_;
  size_t i_ = 0;
  std::vector<ScriptedKey> keys_;
};

}  // namespace

uint16_t KeyCodeByName(std::string_view name) {
  for (const NamedKey& k : kNames)
    if (base::EqualsNoCase(name, k.name)) return k.code;
  // Ctrl+A … Ctrl+Z, also written CtrlA or Ctrl-A.
  if (name.size() >= 5 && base::EqualsNoCase(name.substr(0, 4), "Ctrl")) {
    std::string_view rest = name.substr(4);
    if (rest.size() == 2 && (rest[0] == '+' || rest[0] == '-')) rest = rest.substr(1);
    if (rest.size() == 1 && base::IsAsciiLetter(rest[0]))
      return static_cast<uint16_t>(base::AsciiUpper(rest[0]) - 'A' + 1);
  }
  return 0;
}

std::string KeyScriptToken(uint16_t code, bool typedAhead) {
  std::string token = typedAhead ? "~" : "";
  for (const NamedKey& k : kNames)
    if (k.code == code) return token + std::string(k.name);
  if (code >= 1 && code <= 26) return token + "Ctrl+" + static_cast<char>('A' + code - 1);
  if (code > 0x20 && code <= 0xFF) {
    const cp437::Utf8Glyph& g = cp437::Utf8Of(static_cast<uint8_t>(code));
    const std::string glyph(g.bytes, g.length);
    size_t end = 0;
    const int32_t cp = cp437::DecodeUtf8(glyph, end);
    // The glyph must read back as this key; one that does not is written by its code.
    if (cp > 0x20 && end == glyph.size() && CharacterKey(static_cast<char32_t>(cp)) == code) {
      // Characters the parser reads otherwise go in a text.
      if (code == '"') return token + R"("\"")";
      if (code == '#' || code == ',') return token + '"' + glyph + '"';
      return token + glyph;
    }
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  token += "0x";
  for (int shift = 12; shift >= 0; shift -= 4) token += kHex[(code >> shift) & 15];
  return token;
}

std::vector<ScriptedKey> ParseKeyScript(std::string_view text, std::string_view source) {
  return Parser(text, source).Run();
}

}  // namespace tvx::display
