/*
 * Feeds a KeyDecoder the bytes a terminal would send and compares the key codes that come out,
 * then checks the code page 437 conversions on their own. Feed queues finished keys and holds back
 * an unfinished sequence; Pending reports it, and Expire plays the delay running out, so no test
 * has to wait. That state lives in the decoder, so tests with split input keep one decoder across
 * calls, while the short form of Decode makes a new one each time.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/key_decoder.h"

using namespace tvx::display;

namespace {

// With expire on, whatever is pending after the last byte is settled as if the delay had passed.
// Pass false to keep it for the next call.
std::vector<uint16_t> Decode(KeyDecoder& d, const std::string& bytes, bool expire = true) {
  std::deque<uint16_t> keys;
  d.Feed(bytes, keys);
  if (expire && d.Pending()) d.Expire(keys);
  return {keys.begin(), keys.end()};
}

std::vector<uint16_t> Decode(const std::string& bytes) {
  KeyDecoder d;
  return Decode(d, bytes);
}

}  // namespace

// In the modified forms the number after the semicolon is 1 plus Shift 1, Alt 2, Ctrl 4. So 1;5D
// is Ctrl+Left (0x7300) and 1;3B is Alt+Down (0xA000), while 1;2A, Shift+Up, yields plain Up.
TEST(KeyDecoder, SequencesOfCommonTerminals) {
  struct Case {
    const char* bytes;
    uint16_t code;
  } cases[] = {
      {"\x1b[A", kKeyUp},       {"\x1bOA", kKeyUp},       {"\x1b[B", kKeyDown},
      {"\x1bOB", kKeyDown},     {"\x1b[C", kKeyRight},    {"\x1b[D", kKeyLeft},
      {"\x1b[H", kKeyHome},     {"\x1bOH", kKeyHome},     {"\x1b[1~", kKeyHome},
      {"\x1b[7~", kKeyHome},    {"\x1b[F", kKeyEnd},      {"\x1bOF", kKeyEnd},
      {"\x1b[4~", kKeyEnd},     {"\x1b[8~", kKeyEnd},     {"\x1b[2~", kKeyInsert},
      {"\x1b[3~", kKeyDelete},  {"\x1b[5~", kKeyPgUp},    {"\x1b[6~", kKeyPgDn},
      {"\x1bOP", kKeyF1},       {"\x1b[11~", kKeyF1},     {"\x1b[[A", kKeyF1},
      {"\x1bOS", kKeyF4},       {"\x1b[14~", kKeyF4},     {"\x1b[[E", kKeyF5},
      {"\x1b[15~", kKeyF5},     {"\x1b[17~", kKeyF6},     {"\x1b[21~", kKeyF10},
      {"\x1b[24~", kKeyF12},    {"\x1b[Z", kKeyShiftTab}, {"\x1bOM", kKeyEnter},
      // Modifiers: Ctrl, Shift and Alt forms of the extended keys.
      {"\x1b[1;5D", 0x7300},    {"\x1b[1;5C", 0x7400},    {"\x1b[1;2A", kKeyUp},
      {"\x1b[3;5~", 0x9300},    {"\x1b[1;2P", 0x5400},    {"\x1b[15;5~", 0x6200},
      {"\x1b[1;3B", 0xA000},    {"\x1bOd", 0x7300},
  };
  // The + 1 skips the escape byte, keeping it out of the failure message.
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), std::vector<uint16_t>{c.code}) << c.bytes + 1;
}

TEST(KeyDecoder, OrdinaryBytes) {
  EXPECT_EQ(Decode("a\r\t\x7f\x08\x03\x1a\x18"), (std::vector<uint16_t>{'a', 13, 9, 8, 8, 3, 26, 24}));
  // The length is given because a plain literal would end at the NUL and feed nothing.
  EXPECT_EQ(Decode(std::string("\0", 1)), std::vector<uint16_t>{0x0300});  // never the key code 0
  // UTF-8 input becomes code page 437; characters without a glyph are dropped.
  EXPECT_EQ(Decode("é░Ω☃x"), (std::vector<uint16_t>{0x82, 0xB0, 0xEA, 'x'}));
  // 0xE9 announces a three-byte character, but x cannot continue one: the lead byte is lost and x
  // survives.
  EXPECT_EQ(Decode("\xe9x"), std::vector<uint16_t>{'x'});  // not UTF-8: dropped
}

TEST(KeyDecoder, EscapeAloneAfterTheDelayOtherwiseAlt) {
  KeyDecoder d;
  // A lone escape may still open a sequence, so it is held until more bytes come or the delay
  // ends.
  EXPECT_EQ(Decode(d, "\x1b", false), std::vector<uint16_t>{});
  EXPECT_TRUE(d.Pending());
  std::deque<uint16_t> keys;
  d.Expire(keys);
  EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.end()), std::vector<uint16_t>{kKeyEscape});
  EXPECT_FALSE(d.Pending());

  EXPECT_EQ(Decode("\x1b\x1b"), (std::vector<uint16_t>{kKeyEscape, kKeyEscape}));
  EXPECT_EQ(Decode("\x1bx"), std::vector<uint16_t>{0x2D00});   // Alt+X
  // The literal is split because a hex escape swallows every hex digit after it: "\x1b1" would be
  // a single character.
  EXPECT_EQ(Decode("\x1b" "1"), std::vector<uint16_t>{0x7800});  // Alt+1
  // ESC O also opens sequences such as F1's, so only the delay can tell that Alt+O was meant.
  EXPECT_EQ(Decode("\x1bO"), std::vector<uint16_t>{0x1800});   // Alt+O once the delay passes
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  EXPECT_EQ(Decode("\x1b[99~a"), std::vector<uint16_t>{'a'});
  EXPECT_EQ(Decode("\x1b[?1;2cb"), std::vector<uint16_t>{'b'});
  EXPECT_EQ(Decode("\x1b[200~c"), std::vector<uint16_t>{'c'});
  EXPECT_EQ(Decode("\x1b[<0;10;5Md"), std::vector<uint16_t>{'d'});
  EXPECT_EQ(Decode("\x1bOze"), std::vector<uint16_t>{'e'});
  // However long the parameters, the sequence is swallowed up to its final byte, so no digit leaks
  // out as a key.
  EXPECT_EQ(Decode("\x1b[" + std::string(100, '1') + "~f"), std::vector<uint16_t>{'f'});
  // An incomplete sequence cut short by the delay leaves nothing behind.
  EXPECT_EQ(Decode("\x1b[1;5"), std::vector<uint16_t>{});
  // A control byte breaks a sequence off and counts as itself.
  EXPECT_EQ(Decode("\x1b[1\r"), std::vector<uint16_t>{13});
  // An escape also breaks a sequence off, but starts a new one, here Up.
  EXPECT_EQ(Decode("\x1b[1\x1b[A"), std::vector<uint16_t>{kKeyUp});
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
  KeyDecoder d;
  EXPECT_EQ(Decode(d, "\x1b", false), std::vector<uint16_t>{});
  EXPECT_EQ(Decode(d, "[", false), std::vector<uint16_t>{});
  EXPECT_EQ(Decode(d, "6~", false), std::vector<uint16_t>{kKeyPgDn});
  // The bytes E2 95 90 are one character, U+2550, which is 0xCD in code page 437; the split falls
  // inside it.
  EXPECT_EQ(Decode(d, "\xe2\x95", false), std::vector<uint16_t>{});
  EXPECT_EQ(Decode(d, "\x90", false), std::vector<uint16_t>{0xCD});
}

// The terminal's answers to the size and attribute queries are noted, never
// keys, also when they arrive in pieces between keys.
TEST(KeyDecoder, TerminalRepliesAreNotedNotKeys) {
  KeyDecoder d;
  EXPECT_EQ(Decode(d, "a\x1b[8;24;80tb\x1b[?62;22c"), (std::vector<uint16_t>{'a', 'b'}));
  EXPECT_EQ(d.TerminalReplies().rows, 24);
  EXPECT_EQ(d.TerminalReplies().columns, 80);
  EXPECT_EQ(d.TerminalReplies().attributes, 1);
  // The cut falls inside a number: 4 and 0 must join to 40 rows.
  EXPECT_EQ(Decode(d, "\x1b[8;4", false), std::vector<uint16_t>{});
  EXPECT_EQ(Decode(d, "0;132t\x1b[?6c", false), std::vector<uint16_t>{});
  EXPECT_EQ(d.TerminalReplies().rows, 40);
  EXPECT_EQ(d.TerminalReplies().columns, 132);
  // The attribute replies are counted, not stored: this is the second since the decoder was made.
  EXPECT_EQ(d.TerminalReplies().attributes, 2);
  d.ForgetReplies();
  // Other window reports and malformed sizes change nothing and are dropped.
  EXPECT_EQ(Decode(d, "\x1b[4;600;800t\x1b[8;24t\x1b[8;1;2;3tx"), std::vector<uint16_t>{'x'});
  EXPECT_EQ(d.TerminalReplies().rows, 0);
  EXPECT_EQ(d.TerminalReplies().attributes, 0);
}

TEST(KeyDecoder, TerminfoStringsComeFirst) {
  KeyDecoder d;
  // By default this sequence means F1, as the first test shows; the added one wins, while ESC [ A
  // keeps its built-in meaning.
  d.AddSequence("\x1b[11~", kKeyF2);  // a terminal of its own mind
  d.AddSequence("\x1bZ", kKeyF3);     // a form outside CSI and SS3
  EXPECT_EQ(Decode(d, "\x1b[11~\x1bZ\x1b[A"), (std::vector<uint16_t>{kKeyF2, kKeyF3, kKeyUp}));
}

TEST(Cp437, TableRoundTrips) {
  int glyphs = 0;
  // Byte 0 is left out. The round trip also proves that no two of the other bytes share a
  // character, and the bounds that the bytes below 0x20 map to glyphs, not control characters.
  for (int b = 1; b < 256; ++b) {
    char32_t u = tvx::cp437::ToUnicode(static_cast<uint8_t>(b));
    EXPECT_GE(u, 0x20u) << b;
    EXPECT_NE(u, 0x7Fu) << b;
    EXPECT_EQ(tvx::cp437::FromUnicode(u), b) << b;
    ++glyphs;
  }
  EXPECT_EQ(glyphs, 255);
  EXPECT_EQ(tvx::cp437::ToUnicode(0xC9), U'╔');
  EXPECT_EQ(tvx::cp437::ToUnicode(0xB3), U'│');
  EXPECT_EQ(tvx::cp437::ToUnicode(0xE1), U'ß');
  // One-way: β has no byte of its own and borrows that of ß, which 0xE1 turns back into.
  EXPECT_EQ(tvx::cp437::FromUnicode(U'β'), 0xE1);
  EXPECT_EQ(tvx::cp437::FromUnicode(U'€'), -1);
  EXPECT_EQ(tvx::cp437::FromUnicode(U'\n'), -1);
}
