// Code page 437 text and UTF-8 as the DOS file layer converts them: names and
// texts keep control bytes as they are and take only the upper half's glyphs.

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_internal.h"

namespace tvx::test {
namespace {

TEST(DosLayerText, HostTextKeepsControlBytesAndShowsTheUpperHalf) {
  using namespace std::string_literals;
  EXPECT_EQ(dos::HostText("\x01\x1F\x7F"s), "\x01\x1F\x7F"s);
  EXPECT_EQ(dos::HostText("A\0B"s), "A\0B"s);
  EXPECT_EQ(dos::HostText("\x80\xE1\xC9\xFF"), "Çß╔\u00A0");
}

TEST(DosLayerText, DosTextTakesOnlyTheUpperHalfsOwnGlyphs) {
  struct Case {
    const char* host;
    const char* dos;
  } cases[] = {
      {"Çß╔\u00A0", "\x80\xE1\xC9\xFF"},
      {"\x01\x1F\x7F", "\x01\x1F\x7F"},  // control bytes, not their pictures
      {"☺⌂", "??"},                      // pictures of the control bytes
      {"β", "?"},                        // a look-alike of ß
      {"€\U0001F600", "??"},             // no glyph
      {"\xC3", "?"},                     // truncated
      {"\xC3(", "?("},                   // bad continuation
      {"\xE0\x82\xA2", "???"},           // overlong form of ¢
      {"\xED\xA0\x80", "???"},           // a surrogate
      {"\xF8\x88\x80\x80\x80", "?????"},  // no such lead byte
  };
  for (const Case& c : cases) EXPECT_EQ(dos::DosText(c.host), c.dos) << c.host;
}

TEST(DosLayerText, NamesReplaceWhatDosCannotShow) {
  std::string out;
  EXPECT_TRUE(dos::detail::DosName("naïve", out));
  EXPECT_EQ(out, "na\x8Bve");
  EXPECT_FALSE(dos::detail::DosName("a€☺", out));
  EXPECT_EQ(out, "a__");
}

TEST(DosLayerText, UpperCaseOfNames) {
  EXPECT_EQ(dos::detail::Upper("m\x81nchen caf\x82 \xA4\xA6\xE1"), "M\x9AN" "CHEN CAFE \xA5\xA6\xE1");
  EXPECT_EQ(dos::detail::Upper("\x80\xA0"), "\x80" "A");
}

// Texts publishers write (catalogues, manifests) may use every glyph the
// display shows, but nothing malformed and nothing the code page lacks.
TEST(Cp437Text, TextsTakeEveryGlyphOrNothing) {
  struct Case {
    const char* utf8;
    std::optional<std::string> cp437;
  } cases[] = {
      {"☺⌂β", "\x01\x7F\xE1"},
      {"Ç\n\t ", "\x80\n\t "},
      {"a€", std::nullopt},
      {"\xC3", std::nullopt},
      {"\xE0\x82\xA2", std::nullopt},  // overlong form of ¢
      {"\xED\xA0\x80", std::nullopt},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(cp437::TextFromUtf8(c.utf8, cp437::Glyphs::kAll), c.cp437) << c.utf8;
  for (int b = 1; b < 256; ++b) {
    std::string one(1, char(b));
    EXPECT_EQ(cp437::TextFromUtf8(cp437::TextToUtf8(one), cp437::Glyphs::kAll), one) << b;
  }
}

}  // namespace
}  // namespace tvx::test
