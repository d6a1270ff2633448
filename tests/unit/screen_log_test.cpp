// Screen logs read back, and the keys of a key script paired with their
// screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/screen_keys.h"
#include "pack/screen_log.h"
#include "platform/key_script.h"
#include "platform/screen_dump.h"

using namespace tvx::pack;
using tvx::display::Cell;
using tvx::display::DumpKind;
using tvx::display::kCellCount;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

struct Read {
  std::vector<LoggedScreen> screens;
  size_t faultLine = 0;
  std::string fault;
};

Read Feed(const std::vector<std::string>& lines, bool partialEnd = false) {
  Read r;
  ScreenLogReader reader;
  for (const std::string& l : lines) {
    const ScreenLogReader::Step step = reader.Line(l);
    if (step == ScreenLogReader::Step::kScreen) r.screens.push_back(reader.screen());
    if (step == ScreenLogReader::Step::kFault) break;
  }
  if (reader.fault().empty()) reader.End(partialEnd);
  EXPECT_EQ(reader.screensRead(), int(r.screens.size()));
  r.faultLine = reader.faultLine();
  r.fault = reader.fault();
  return r;
}

// Two dumps as the display writes them: every byte and every attribute.
std::string TwoDumps() {
  Cell cells[kCellCount];
  for (int i = 0; i < kCellCount; ++i) cells[i] = {uint8_t(i), uint8_t(i * 7 + i / 256)};
  std::string text;
  tvx::display::AppendScreenDump(text, 1, DumpKind::kKey, cells, 79, 24, true);
  tvx::display::AppendScreenDump(text, 2, DumpKind::kExit, cells, -1, 30, false);
  return text;
}

}  // namespace

TEST(ScreenLog, ReadsBackWhatTheDisplayWrites) {
  Cell cells[kCellCount];
  for (int i = 0; i < kCellCount; ++i) cells[i] = {uint8_t(i), uint8_t(i * 7 + i / 256)};
  std::vector<std::string> lines = Lines(TwoDumps());
  ASSERT_EQ(lines.size(), 106u);
  for (bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CR LF" : "LF");
    if (crlf)
      for (std::string& l : lines) l += '\r';
    const Read r = Feed(lines);
    EXPECT_EQ(r.fault, "");
    ASSERT_EQ(r.screens.size(), 2u);
    for (int i = 0; i < kCellCount; ++i) {
      // A NUL is dumped as a blank.
      EXPECT_EQ(r.screens[0].cells[i].ch, i % 256 == 0 ? 0x20 : i % 256) << i;
      EXPECT_EQ(r.screens[0].cells[i].attr, cells[i].attr) << i;
    }
    EXPECT_EQ(r.screens[0].number, 1);
    EXPECT_EQ(r.screens[0].kind, DumpKind::kKey);
    EXPECT_EQ(r.screens[0].cursorColumn, 79);
    EXPECT_EQ(r.screens[0].cursorRow, 24);
    EXPECT_TRUE(r.screens[0].cursorVisible);
    EXPECT_EQ(r.screens[1].number, 2);
    EXPECT_EQ(r.screens[1].kind, DumpKind::kExit);
    EXPECT_EQ(r.screens[1].cursorColumn, -1);
    EXPECT_EQ(r.screens[1].cursorRow, 30);
    EXPECT_FALSE(r.screens[1].cursorVisible);
    EXPECT_FALSE(r.screens[0].SameView(r.screens[1]));
  }
}

TEST(ScreenLog, TheFirstLineOutOfPlaceIsTheFault) {
  struct Case {
    size_t line;          // 1-based line replaced
    std::string text;     // by this
    std::string fault;
  };
  const std::string blanks79(79, ' ');
  const Case cases[] = {
      {1, "Hello", "not a screen log: expected \"=== screen N (key|exit)\""},
      {1, "=== screen 0 (key)", "not a screen log: expected \"=== screen N (key|exit)\""},
      {1, "=== screen 1 (keys)", "not a screen log: expected \"=== screen N (key|exit)\""},
      {1, "=== screen 1234567890 (key)", "not a screen log: expected \"=== screen N (key|exit)\""},
      {3, blanks79, "row 2 of screen 1 has 79 characters, not 80"},
      {3, blanks79 + "ab", "row 2 of screen 1 has 81 characters, not 80"},
      {3, "\t" + blanks79, "row 2 of screen 1: character 1 is not a code page 437 glyph"},
      {3, "ab\xE2\x82" + blanks79, "row 2 of screen 1: character 3 is not a code page 437 glyph"},
      {3, "\xE2\x82\xAC" + blanks79, "row 2 of screen 1: character 1 is not a code page 437 glyph"},   // the euro
      {27, "--- attribute", "expected \"--- attributes\" after the 25 rows of screen 1"},
      {28, std::string(158, '0') + "0G", "attribute row 1 of screen 1 is not 160 hex digits"},
      {52, std::string(158, '0'), "attribute row 25 of screen 1 is not 160 hex digits"},
      {53, "--- cursor 1,2 shown", "expected \"--- cursor COLUMN,ROW visible|hidden\" ending screen 1"},
      {53, "--- cursor 1 visible", "expected \"--- cursor COLUMN,ROW visible|hidden\" ending screen 1"},
      {54, "", "expected \"=== screen N (key|exit)\" after screen 1"},
  };
  const std::vector<std::string> good = Lines(TwoDumps());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> lines = good;
    lines[c.line - 1] = c.text;
    const Read r = Feed(lines);
    EXPECT_EQ(r.faultLine, c.line);
    EXPECT_EQ(r.fault, c.fault);
    EXPECT_EQ(r.screens.size(), c.line > 53 ? 1u : 0u);
  }
  // Hex digits are read in either case.
  std::vector<std::string> lower = good;
  for (char& ch : lower[27]) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(Feed(lower).fault, "");
}

TEST(ScreenLog, ALogCutShortNamesTheLineThatIsMissing) {
  struct Case {
    size_t kept;   // lines kept
    bool partial;  // the next line began but has no line end
    size_t line;
    std::string fault;
  };
  const Case cases[] = {
      {0, false, 1, "not a screen log: it holds no screen"},
      {0, true, 1, "not a screen log: expected \"=== screen N (key|exit)\""},
      {10, false, 11, "the log is cut short: screen 1 ends at row 10"},
      {26, false, 27, "the log is cut short: screen 1 ends before its attributes"},
      {30, false, 31, "the log is cut short: screen 1 ends at attribute row 4"},
      {30, true, 31, "the log is cut short: screen 1 ends at attribute row 4"},
      {52, false, 53, "the log is cut short: screen 1 ends before its cursor line"},
      {53, true, 54, "the log is cut short after screen 1"},
      {60, false, 61, "the log is cut short: screen 2 ends at row 7"},
  };
  const std::vector<std::string> good = Lines(TwoDumps());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    const Read r = Feed({good.begin(), good.begin() + long(c.kept)}, c.partial);
    EXPECT_EQ(r.faultLine, c.line);
    EXPECT_EQ(r.fault, c.fault);
    EXPECT_EQ(r.screens.size(), c.kept >= 53 ? 1u : 0u);
  }
  EXPECT_EQ(Feed(good).fault, "");
}

// Pairing: screens written as "k" (key), "e" (exit), "e=" (exit showing the
// same as the screen before), "^" starting a new run; the result as the key
// pressed, "-" for none, "OUT" out of keys, "NONE" no key left, and the
// typed-ahead keys dropped first in brackets.
namespace {

std::string Paired(const std::string& script, const std::string& screens, bool* fitsOut = nullptr) {
  std::vector<LoggedWait> waits;
  size_t start = 0;
  while (start < screens.size()) {
    size_t end = screens.find(' ', start);
    if (end == std::string::npos) end = screens.size();
    std::string t = screens.substr(start, end - start);
    start = end + 1;
    LoggedWait w;
    w.startsRun = waits.empty() || t[0] == '^';
    if (t[0] == '^') t.erase(0, 1);
    w.kind = t[0] == 'k' ? DumpKind::kKey : DumpKind::kExit;
    w.sameAsBefore = t.size() > 1 && t[1] == '=';
    waits.push_back(w);
  }
  const KeyPresses presses(tvx::display::ParseKeyScript(script, "test"));
  bool fits = true;
  const std::vector<PairedKey> paired = PairKeys(presses, waits, fits);
  if (fitsOut) *fitsOut = fits;
  auto name = [&](uint64_t p) {
    return (presses.At(p).typedAhead ? "~" : "") + tvx::display::KeyName(presses.At(p).code);
  };
  std::string out;
  for (const PairedKey& k : paired) {
    if (!out.empty()) out += ' ';
    switch (k.kind) {
      case PairedKey::Kind::kNone: out += '-'; break;
      case PairedKey::Kind::kPressed: out += name(k.press); break;
      case PairedKey::Kind::kOutOfKeys: out += "OUT"; break;
      case PairedKey::Kind::kNoneLeft: out += "NONE"; break;
    }
    if (k.droppedTo > k.droppedFrom) {
      out += '(';
      for (uint64_t p = k.droppedFrom; p < k.droppedTo; ++p) out += name(p);
      out += ')';
    }
  }
  return out;
}

}  // namespace

TEST(ScreenKeys, EachKeyWaitTakesAPress) {
  struct Case {
    const char* script;
    const char* screens;
    const char* paired;
    bool fits;
  };
  const Case cases[] = {
      {"a b Enter", "k k k e", "a b Enter -", true},
      {"Down*2 \"a b\"", "k k k k k e", "Down Down a Space b -", true},
      {"a", "k k e=", "a OUT -", true},                       // the run ran out of keys
      {"", "k e=", "OUT -", true},
      {"a", "k k e", "a NONE -", false},                      // the closing screen differs: not out of keys
      {"", "k e", "NONE -", false},
      {"a b", "k e k e", "a - b -", true},                    // the screen given back and taken again
      {"a", "k e ^k k e= ^e", "a - a OUT - -", true},         // each run (numbered from 1) from the start
      {"a b c", "k e", "a -", true},                          // keys left over
      // Typed ahead: read after a poll, or dropped by a wait that empties the buffer.
      {"~x Y", "k k e", "~x Y -", true},
      {"~x Y", "k e", "Y(~x) -", true},
      {"~a ~b c", "k k e", "~a c(~b) -", true},
      {"a ~Enter b", "k k e", "a b(~Enter) -", true},
      {"~a b ~c d", "k k k e", "~a b d(~c) -", true},         // the earliest typed-ahead key read
      {"a ~Enter", "k k e=", "a OUT(~Enter) -", true},        // dropped at the last wait: out of keys
      {"a ~Enter", "k k e", "a ~Enter -", true},
      {"~a", "k k e=", "~a OUT -", true},
      {"Media:A=2 a Media:A=3 ~b Media:A=1", "k k e", "a ~b -", true},  // media put in are no presses
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " / " + c.screens);
    bool fits = true;
    EXPECT_EQ(Paired(c.script, c.screens, &fits), c.paired);
    EXPECT_EQ(fits, c.fits);
  }
}

TEST(ScreenKeys, ALongScriptWithManyKeysTypedAhead) {
  // Every other press typed ahead, over thousands of waits: only reading
  // every one of them uses the whole script.
  std::string script, screens;
  for (int i = 0; i < 5000; ++i) {
    script += i % 2 ? "b " : "~a ";
    screens += "k ";
  }
  screens += "e";
  bool fits = false;
  const std::string paired = Paired(script, screens, &fits);
  EXPECT_TRUE(fits);
  EXPECT_EQ(paired.substr(0, 12), "~a b ~a b ~a");
}
