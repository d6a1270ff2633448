/*
 * Parses a key script into a list of key presses and turns key codes back into words of that
 * language. Parser::Run skips separators and comments and calls Token, which passes quoted texts
 * to Text and media changes to Medium; keys end up in Add, which joins repeats into one entry.
 * KeyName reverses the token rules, so what it writes for a nonzero code parses to the same code.
 * Bad input throws base::ConfigError naming its source.
 */
#include "platform/key_script.h"

#include <cstdio>
#include <cstdlib>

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

// Order matters among names with one code: KeyName returns the first, so PgUp is written rather
// than PageUp.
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
  // At most six characters leave at most four digits, so the value fits 16 bits. 0x0 comes out as
  // 0, which the caller takes as unknown.
  if (token.size() < 3 || token.size() > 6 || token[0] != '0' || (token[1] != 'x' && token[1] != 'X')) return 0;
  unsigned code = 0;
  for (char c : token.substr(2)) {
    const int digit = base::HexDigitValue(c);
    if (digit < 0) return 0;
    code = code * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<uint16_t>(code);
}

// Keeps a total on the expanded script so a huge count cannot exhaust memory.
constexpr size_t kMaxEntries = 1'000'000;
constexpr uint32_t kMaxCount = 1'000'000;

// Used for one Run, which moves the result out. The text and the source name are only viewed, so
// both must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, std::string_view source) : s_(text), source_(source) {}

  std::vector<ScriptedKey> Run() {
    while (true) {
      while (i_ < s_.size() && IsSeparator(s_[i_])) ++i_;
      if (i_ >= s_.size()) break;
      // '#' opens a comment only where a token could start: Enter#x is a single token and fails as
      // an unknown key.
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
    // Repeats of one key merge, so "Down Down*3" is one entry with count 4, while "Down ~Down"
    // stays two. The sum is taken in 64 bits so that it cannot wrap before the comparison.
    if (!keys_.empty() && keys_.back().code == code && keys_.back().mediaDrive == 0 && keys_.back().typedAhead == ahead &&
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
      // Tested after each digit, so n is at most a million before the next multiplication and
      // cannot overflow.
      if (n > kMaxCount) Fail("count too large in", token);
    }
    if (n == 0) Fail("bad count in", token);
    return static_cast<uint32_t>(n);
  }

  void Token() {
    size_t start = i_;
    bool ahead = false;
    // A '~' on its own is the tilde key; before anything else it marks typed-ahead input. start
    // stays on the '~' so that messages quote the whole token.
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
    if (base::StartsWithNoCase(body, "Media:")) {
      if (ahead) Fail("a medium is not typed ahead:", token);
      Medium(body.substr(6), token);
      return;
    }

    uint32_t count = 1;
    size_t star = body.rfind('*');
    // A star introduces a count only with something on both sides: "*" is the star key, "**3" is
    // that key three times, and "a*" is left whole and fails below as an unknown key.
    if (star != std::string_view::npos && star > 0 && star + 1 < body.size()) {
      count = Count(body.substr(star + 1), token);
      body = body.substr(0, star);
    }
    uint16_t code = KeyCodeByName(body);
    if (code == 0) code = HexKey(body);
    if (code == 0) {
      // What is left must be exactly one character: after decoding the first of "ab", end is short
      // of the body's size and the token is refused.
      size_t end = 0;
      int32_t cp = cp437::DecodeUtf8(body, end);
      if (end == body.size() && cp > 0x20) code = CharacterKey(static_cast<char32_t>(cp));
    }
    if (code == 0) Fail("unknown key", token);
    Add(code, ahead, count);
  }

  // "A=2" of Media:A=2: a drive letter and a medium number from 1.
  void Medium(std::string_view what, std::string_view token) {
    char letter = what.size() >= 3 && what[1] == '=' ? static_cast<char>(std::toupper(static_cast<unsigned char>(what[0]))) : 0;
    if (letter < 'A' || letter > 'Z') Fail("expected Media:LETTER=NUMBER, not", token);
    uint32_t n = 0;
    for (char c : what.substr(2)) {
      // n is tested before it grows, so it stays below 2560 and a long number cannot wrap; 256
      // gets through the loop and is refused after it.
      if (c < '0' || c > '9' || n > 255) Fail("expected Media:LETTER=NUMBER, not", token);
      n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    if (n == 0 || n > 255) Fail("no such medium number in", token);
    if (keys_.size() >= kMaxEntries) throw base::ConfigError(std::string(source_) + ": key script too long");
    // Pushed directly and not through Add, so two media changes in a row stay two entries.
    keys_.push_back({0, false, 1, letter, static_cast<uint16_t>(n)});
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
    // Tested on the expanded size before the loop, since the limit in Add does not see keys that
    // merge. Two characters with *600000 make 1,200,000 keys and are refused.
    if (chars.size() * static_cast<uint64_t>(count) > kMaxEntries)
      throw base::ConfigError(std::string(source_) + ": key script too long");
    // The whole text repeats: "ab"*2 types a b a b, so each character is added with count 1.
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

std::vector<ScriptedKey> ParseKeyScript(std::string_view text, std::string_view source) {
  return Parser(text, source).Run();
}

std::string KeyName(uint16_t code) {
  // Names come before the Ctrl form, so a code from 1 to 26 that has a name is written with that
  // name.
  for (const NamedKey& k : kNames)
    if (k.code == code) return std::string(k.name);
  if (code >= 1 && code <= 26) return "Ctrl+" + std::string(1, char('A' + code - 1));
  if (code > 0x20 && code <= 0xFF) {
    const cp437::Utf8Glyph& g = cp437::Utf8Of(static_cast<uint8_t>(code));
    const std::string glyph(g.bytes, g.length);
    size_t end = 0;
    const int32_t cp = cp437::DecodeUtf8(glyph, end);
    // The glyph must read back as this key; one that does not is named by its code.
    if (cp > 0x20 && end == glyph.size() && CharacterKey(static_cast<char32_t>(cp)) == code) {
      // A comma alone separates tokens, a quote alone opens a text, a # alone
      // starts a comment: these go in a text.
      if (code == '"') return R"("\"")";
      if (code == ',' || code == '#') return '"' + glyph + '"';
      return glyph;
    }
  }
  char hex[8];
  // Six characters and the terminating zero fit in the buffer; HexKey reads this form back for
  // every code but 0.
  std::snprintf(hex, sizeof hex, "0x%04X", unsigned(code));
  return hex;
}

// Plain stdio rather than a stream: the runtime then carries no iostream
// and locale machinery, a large part of a statically linked program file.
std::vector<ScriptedKey> ReadKeyScriptFile(const std::string& path, std::string_view source) {
  // The 'e' flag closes the descriptor when another program is executed.
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  if (f == nullptr) throw base::ConfigError(std::string(source) + ": cannot read " + path);
  std::string text;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, got);
  // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
  // before the file is closed.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw base::ConfigError(std::string(source) + ": cannot read " + path);
  return ParseKeyScript(text, source);
}

std::optional<std::vector<ScriptedKey>> KeyScriptOfSettings() {
  const char* inlineKeys = std::getenv("TARVENIX_KEYS");
  const char* file = std::getenv("TARVENIX_KEYS_FILE");
  // A variable set to nothing counts as not set. A script holding only comments still returns a
  // list, an empty one, which differs from nullopt.
  const bool haveInline = inlineKeys != nullptr && *inlineKeys != 0;
  const bool haveFile = file != nullptr && *file != 0;
  if (!haveInline && !haveFile) return std::nullopt;
  std::vector<ScriptedKey> keys;
  if (haveInline) keys = ParseKeyScript(inlineKeys, "TARVENIX_KEYS");
  if (haveFile) {
    // With both set, the file's keys follow the inline ones.
    std::vector<ScriptedKey> more = ReadKeyScriptFile(file, "TARVENIX_KEYS_FILE");
    // Joined without Add: equal keys at the seam stay separate entries, and the entry limit
    // applies to each script alone.
    keys.insert(keys.end(), more.begin(), more.end());
  }
  return keys;
}

}  // namespace tvx::display
