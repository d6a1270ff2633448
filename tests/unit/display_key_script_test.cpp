/*
 * Checks the language in which key presses are scripted. ParseKeyScript turns text into entries
 * that hold a key code with a repeat count and a typed-ahead flag, or a medium for a drive; bad
 * input throws a ConfigError. The helpers flatten this for comparison: Expand lists single presses
 * with their flag, Codes drops the flag, and ErrorOf returns the message. At the end KeyName is
 * run against the parser for all the key codes, so the two must change together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exit.h"
#include "platform/display.h"
#include "platform/key_script.h"

using namespace tvx::display;

namespace {

// The script pressed key by key: code, and '~' for typed ahead.
std::vector<std::pair<uint16_t, bool>> Expand(const std::string& script) {
  std::vector<std::pair<uint16_t, bool>> out;
  for (const ScriptedKey& k : ParseKeyScript(script, "TARVENIX_KEYS"))
    for (uint32_t i = 0; i < k.count; ++i) out.emplace_back(k.code, k.typedAhead);
  return out;
}

std::vector<uint16_t> Codes(const std::string& script) {
  std::vector<uint16_t> out;
  for (auto& [code, ahead] : Expand(script)) out.push_back(code);
  return out;
}

// An empty result means that the script was accepted.
std::string ErrorOf(const std::string& script) {
  try {
    ParseKeyScript(script, "TARVENIX_KEYS");
  } catch (const tvx::base::ConfigError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

// Names ignore case, and the plus after Ctrl may be left out. Ctrl with a letter gives its place
// in the alphabet, so X is 24; keys without a character, such as Up, have a zero low byte.
TEST(KeyScript, NamedKeys) {
  struct Case {
    const char* token;
    uint16_t code;
  } cases[] = {
      {"Enter", 13},      {"Esc", 27},       {"Space", 32},      {"Backspace", 8},
      {"Tab", 9},         {"Up", 0x4800},    {"Down", 0x5000},   {"Left", 0x4B00},
      {"Right", 0x4D00},  {"Home", 0x4700},  {"End", 0x4F00},    {"PgUp", 0x4900},
      {"PgDn", 0x5100},   {"Del", 0x5300},   {"F1", 0x3B00},     {"F5", 0x3F00},
      {"F10", 0x4400},    {"Ctrl+A", 1},     {"Ctrl+Z", 26},     {"CtrlX", 24},
      {"ctrl+c", 3},      {"ENTER", 13},     {"esc", 27},        {"Ins", 0x5200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Codes(c.token), std::vector<uint16_t>{c.code}) << c.token;
  }
}

TEST(KeyScript, CharactersTextsAndSeparators) {
  // Standing alone, ~ and * are ordinary characters; they act as prefix and repeat sign only next
  // to something they can apply to.
  EXPECT_EQ(Codes("a Z 7 ~ * \\"), (std::vector<uint16_t>{'a', 'Z', '7', '~', '*', '\\'}));
  // Blanks, tabs, commas and line ends all separate tokens.
  EXPECT_EQ(Codes("Enter,Esc\tUp\r\nDown\n  , F2"), (std::vector<uint16_t>{13, 27, 0x4800, 0x5000, 0x3C00}));
  // A text presses every character, blanks and commas included.
  EXPECT_EQ(Codes("\"a b,c\""), (std::vector<uint16_t>{'a', ' ', 'b', ',', 'c'}));
  EXPECT_EQ(Codes(R"("say \"hi\"" "\\")"), (std::vector<uint16_t>{'s', 'a', 'y', ' ', '"', 'h', 'i', '"', '\\'}));
  // A backslash before anything else is itself: paths type naturally.
  EXPECT_EQ(Codes(R"("C:\APP")"), (std::vector<uint16_t>{'C', ':', '\\', 'A', 'P', 'P'}));
  // An empty text is valid and presses nothing.
  EXPECT_EQ(Codes("\"\""), std::vector<uint16_t>{});
  // Code page 437 glyphs written in UTF-8.
  EXPECT_EQ(Codes("é \"ÄÖ\""), (std::vector<uint16_t>{0x82, 0x8E, 0x99}));
}

TEST(KeyScript, Repetition) {
  EXPECT_EQ(Codes("Down*3 Enter"), (std::vector<uint16_t>{0x5000, 0x5000, 0x5000, 13}));
  EXPECT_EQ(Codes("x*2"), (std::vector<uint16_t>{'x', 'x'}));
  // The last star introduces the count, the first is the key.
  EXPECT_EQ(Codes("**2"), (std::vector<uint16_t>{'*', '*'}));
  // A text repeats as a whole: abab, not aabb.
  EXPECT_EQ(Codes("\"ab\"*2"), (std::vector<uint16_t>{'a', 'b', 'a', 'b'}));
  // A long run costs one entry, not a million.
  auto keys = ParseKeyScript("Space*1000000", "TARVENIX_KEYS");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].count, 1000000u);
}

TEST(KeyScript, TypedAhead) {
  using P = std::pair<uint16_t, bool>;
  // The prefix covers its whole token: each character of a text and each repeat. In ~~ the second
  // tilde is the key.
  EXPECT_EQ(Expand("~Enter Esc ~\"ab\" ~~ ~Down*2"),
            (std::vector<P>{{13, true}, {27, false}, {'a', true}, {'b', true}, {'~', true},
                            {0x5000, true}, {0x5000, true}}));
}

TEST(KeyScript, MediaAreNoKeys) {
  // Four entries are expected from five tokens: Enter, drive B, drive A, and the last two Enters
  // merged into one with a count of 2. Drive letters come back in upper case whichever way they
  // were written.
  const auto keys = ParseKeyScript("Enter media:b=3 Media:A=12 Enter Enter", "TARVENIX_KEYS");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].code, 13);
  EXPECT_EQ(keys[0].mediaDrive, 0);
  // Code 0 belongs to no key (the script refuses 0x0), so it cannot be mistaken for a press.
  EXPECT_EQ(keys[1].code, 0);
  EXPECT_EQ(keys[1].mediaDrive, 'B');
  EXPECT_EQ(keys[1].medium, 3);
  EXPECT_FALSE(keys[1].typedAhead);
  EXPECT_EQ(keys[2].mediaDrive, 'A');
  EXPECT_EQ(keys[2].medium, 12);
  // The keys around a medium are not run together.
  EXPECT_EQ(keys[3].code, 13);
  EXPECT_EQ(keys[3].count, 2u);
}

// Messages quote the token as written, with its ~ or opening quote, so a text's own quote appears
// doubled up with the message's. A text may not run past its line, a count must be at least 1, and
// medium numbers go from 1 to 255.
TEST(KeyScript, BadTokensAreNamed) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"Enter Foo", "TARVENIX_KEYS: unknown key \"Foo\""},
      {"ab", "TARVENIX_KEYS: unknown key \"ab\""},
      {"Ctrl+1", "TARVENIX_KEYS: unknown key \"Ctrl+1\""},
      {"F13", "TARVENIX_KEYS: unknown key \"F13\""},
      {"~Fx", "TARVENIX_KEYS: unknown key \"~Fx\""},
      {"Enter*x", "TARVENIX_KEYS: bad count in \"Enter*x\""},
      {"Enter*0", "TARVENIX_KEYS: bad count in \"Enter*0\""},
      {"Enter*", "TARVENIX_KEYS: unknown key \"Enter*\""},
      {"Enter*99999999999", "TARVENIX_KEYS: count too large in \"Enter*99999999999\""},
      {"\"abc", "TARVENIX_KEYS: unterminated text \"\"abc\""},
      {"\"abc\nEnter\"", "TARVENIX_KEYS: unterminated text \"\"abc\""},
      {"\"ab\"x", "TARVENIX_KEYS: unknown key \"\"ab\"x\""},
      {"\"a☃\"", "TARVENIX_KEYS: character without a key in \"\"a☃\""},
      {"☃", "TARVENIX_KEYS: unknown key \"☃\""},
      {"~Media:A=2", "TARVENIX_KEYS: a medium is not typed ahead: \"~Media:A=2\""},
      {"Media:A", "TARVENIX_KEYS: expected Media:LETTER=NUMBER, not \"Media:A\""},
      {"Media:1=2", "TARVENIX_KEYS: expected Media:LETTER=NUMBER, not \"Media:1=2\""},
      {"Media:A=2*3", "TARVENIX_KEYS: expected Media:LETTER=NUMBER, not \"Media:A=2*3\""},
      {"Media:A=0", "TARVENIX_KEYS: no such medium number in \"Media:A=0\""},
      {"Media:A=256", "TARVENIX_KEYS: no such medium number in \"Media:A=256\""},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.script), c.message) << c.script;
  // Codes that alternate cannot share one counted entry the way Space*1000000 does, and 2 *
  // 2000000 presses are refused. Only a fragment of the message is compared.
  EXPECT_NE(ErrorOf("\"ab\"*2000000").find("too"), std::string::npos);
}

TEST(KeyScript, CommentsRunToTheLineEnd) {
  // A # opens a comment only where a token could begin; quotes and commas behind it then mean
  // nothing until the line ends.
  EXPECT_EQ(Codes("Enter  # Welcome \"to\" it, Esc\n# a whole line\nDown # last"),
            (std::vector<uint16_t>{13, 0x5000}));
  // Inside a text, or within a token, # is a character.
  EXPECT_EQ(Codes("\"a#b\" ~# \"#\""), (std::vector<uint16_t>{'a', '#', 'b', '#', '#'}));
  // Without a blank in front, the # belongs to the token and spoils the name.
  EXPECT_EQ(ErrorOf("Enter#"), "TARVENIX_KEYS: unknown key \"Enter#\"");
}

TEST(KeyScript, KeysByCode) {
  // Prefix and digits may be in either case, and the range is 1 to 0xFFFF. 0x41 is the same press
  // as a plain A.
  EXPECT_EQ(Codes("0x5400 0X2d00 0x41 0xffff"), (std::vector<uint16_t>{0x5400, 0x2D00, 'A', 0xFFFF}));
  // In turn: no digits, zero, more than 16 bits, a digit that is not hexadecimal, and zero again
  // at full width.
  for (const char* bad : {"0x", "0x0", "0x10000", "0xG1", "0x0000"})
    EXPECT_EQ(ErrorOf(bad), std::string("TARVENIX_KEYS: unknown key \"") + bad + "\"") << bad;
}

// The name of every key code, plain and typed ahead, is a token that
// presses that one key, also with a comment behind it.
TEST(KeyScript, KeyNamesAreTokens) {
  using P = std::pair<uint16_t, bool>;
  // The counter is wider than a key code on purpose: a uint16_t would wrap from 0xFFFF to 0 and
  // the loop would never end.
  for (unsigned code = 1; code <= 0xFFFF; ++code) {
    const std::string name = KeyName(uint16_t(code));
    // ASSERT stops at the first bad code, where EXPECT could report tens of thousands.
    ASSERT_EQ(Expand(name + " # comment"), (std::vector<P>{{uint16_t(code), false}})) << name;
    ASSERT_EQ(Expand("~" + name), (std::vector<P>{{uint16_t(code), true}})) << name;
  }
  EXPECT_EQ(KeyName(13), "Enter");
  EXPECT_EQ(KeyName(27), "Esc");
  EXPECT_EQ(KeyName(24), "Ctrl+X");
  EXPECT_EQ(KeyName(0x5100), "PgDn");
  EXPECT_EQ(KeyName('a'), "a");
  EXPECT_EQ(KeyName(0x82), "é");
  // A comma, # or quote would be read as script syntax if bare, so these characters are named as
  // quoted texts.
  EXPECT_EQ(KeyName(','), "\",\"");
  EXPECT_EQ(KeyName('#'), "\"#\"");
  EXPECT_EQ(KeyName('"'), R"("\"")");
  // A code with neither name nor character falls back to its hexadecimal form, which the parser
  // reads as well.
  EXPECT_EQ(KeyName(0x1234), "0x1234");
}
