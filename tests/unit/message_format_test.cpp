#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/message_format.h"
#include "pack/catalogue.h"

using namespace tvx::formats;

namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// CRC-16/ARC, written out here independently of the codec.
uint16_t Crc16Arc(const std::vector<uint8_t>& data) {
  // The register starts at 0 and shifts right, so the polynomial 0x8005 appears bit-reversed as
  // 0xA001.
  uint16_t crc = 0;
  for (uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  return crc;
}

const MessageCatalogue& English() {
  // Built on first use and then shared by the tests that call this, which is why it is handed out
  // const: a test that needs different messages has to make its own catalogue.
  static MessageCatalogue cat = tvx::pack::LoadCatalogue(std::nullopt);
  return cat;
}

std::string Catalogue(const std::string& extra) {
  std::string text = "language \"Test\"\n";
  for (int i = 0; i < 222; ++i) text += std::to_string(i) + " \"m" + std::to_string(i) + "\"\n";
  return text + extra;
}

}  // namespace

TEST(ModuleHeader, FieldsAtTheirOffsets) {
  ModuleHeader h;
  h.language = "English";
  h.banner = "Banner";
  h.indexLength = 888;
  h.unpackedLength = 9984;
  h.packedLength = 4486;
  h.crc = 0xBEEF;
  auto b = SerializeModuleHeader(h);
  EXPECT_EQ(b[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[1]), 5), "[LRM]");
  // Strings are a length byte followed by characters in a field of fixed width. The language
  // starts at 6 and the banner at 47, which leaves 40 characters for the language.
  EXPECT_EQ(b[6], 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[7]), 7), "English");
  EXPECT_EQ(b[47], 6);
  EXPECT_EQ(Le16(&b[92]), 888);
  EXPECT_EQ(Le32(&b[94]), 9984u);
  EXPECT_EQ(Le32(&b[98]), 4486u);
  EXPECT_EQ(Le16(&b[102]), 0xBEEF);
  EXPECT_EQ(b[104] | b[105] | b[106], 0);
  EXPECT_TRUE(ModuleHeaderTagValid(b));

  ModuleHeader back = ParseModuleHeader(b);
  EXPECT_EQ(back.language, "English");
  EXPECT_EQ(back.banner, "Banner");
  // The count is not stored but follows from the index: 888 bytes at 4 bytes an entry give 222.
  EXPECT_EQ(back.MessageCount(), 222u);
  EXPECT_EQ(back.crc, 0xBEEF);

  b[0] = 9;  // only bytes 1 … 5 are checked
  EXPECT_TRUE(ModuleHeaderTagValid(b));
  b[3] = 'r';
  EXPECT_FALSE(ModuleHeaderTagValid(b));
}

TEST(EnglishCatalogue, TranscriptionMatchesTheCountsAndTheTrickyTexts) {
  const auto& cat = English();
  ASSERT_EQ(cat.messages.size(), 222u);
  EXPECT_EQ(cat.language, "English");
  std::vector<MessageIndexEntry> index;
  std::vector<uint8_t> text = BuildMessageText(cat, index);
  EXPECT_EQ(index.size() * 4, 888u);
  // 9984 with the reference's texts for the free messages 39, 105, 123, 148,
  // 149 and 186; ours are one empty line each and a 43-character notice.
  EXPECT_EQ(text.size(), 9552u);

  // at() turns a missing line into an exception that fails the test, where [] would read past the
  // end of the vector.
  auto line = [&](int n, size_t l) { return cat.messages[size_t(n)].at(l); };
  EXPECT_EQ(line(0, 0), "Shall we speak English?");
  EXPECT_EQ(line(2, 0), "Y");
  EXPECT_EQ(line(4, 0), "N");
  EXPECT_EQ(line(54, 0), "Zero length directory name (\"\\\\\") is not possible.");
  EXPECT_EQ(line(196, 0), "Please choose a full path (include \":\\\").");
  EXPECT_EQ(line(219, 0), "Networks cannot be detected while installing in OS\\2 protected mode");
  EXPECT_EQ(line(13, 0), "Drive %1 isn't present.  Try another?");
  ASSERT_EQ(cat.messages[92].size(), 4u);
  EXPECT_EQ(line(92, 0), ".CIMPORTANT NOTICE");
  EXPECT_EQ(line(92, 1), "");
  EXPECT_EQ(line(92, 3), "");
  EXPECT_EQ(cat.messages[101].size(), 13u);
  EXPECT_EQ(line(101, 11), "your  changes.  Choose \"bypass\" only if you're positive that");
  EXPECT_EQ(cat.messages[105].size(), 1u);
  EXPECT_EQ(line(207, 0), "Type EXIT to return to the installer...$_$P$G");
  size_t longest = 0, most = 0;
  for (const auto& m : cat.messages) {
    most = std::max(most, m.size());
    for (const auto& l : m) longest = std::max(longest, l.size());
  }
  EXPECT_EQ(most, 13u);
  EXPECT_EQ(longest, 69u);
}

TEST(Module, BuiltModuleDecodesWithItsCrcAndHeader) {
  std::vector<uint8_t> block = BuildModule(English(), "Demo");
  // This has to be fatal: the fixed-size span below needs a whole header, and the subtraction that
  // yields the packed length would wrap round on a shorter block.
  ASSERT_GT(block.size(), kModuleHeaderSize + 888);
  auto head = std::span<const uint8_t, kModuleHeaderSize>(block.data(), kModuleHeaderSize);
  ModuleHeader h = ParseModuleHeader(head);
  EXPECT_EQ(h.indexLength, 888);
  EXPECT_EQ(h.unpackedLength, 9552u);
  EXPECT_EQ(h.packedLength, block.size() - kModuleHeaderSize - 888);
  EXPECT_EQ(h.language, "English");
  EXPECT_EQ(h.banner, "Demo");

  DecodedModule m;
  ASSERT_EQ(DecodeModule(block, m), kModuleOk);
  EXPECT_EQ(m.text.size(), 9552u);
  // The CRC in the header covers the unpacked text, so it can be checked only after decoding.
  EXPECT_EQ(h.crc, Crc16Arc(m.text));
  // The first index entry points at message 0's single line.
  EXPECT_EQ(m.index[0].offset, 0);
  EXPECT_EQ(m.index[0].lineCount, 1);
  auto lines = MessageTextLines(m.text, m.index[56]);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Is drive %1 a removeable disk type with a door handle?");
  EXPECT_EQ(MessageTextLines(m.text, m.index[25]).size(), 5u);
}

TEST(Module, LoaderErrorCodes) {
  std::vector<uint8_t> block = BuildModule(English());
  DecodedModule m;
  std::vector<uint8_t> badTag = block;
  badTag[2] = 'X';
  EXPECT_EQ(DecodeModule(badTag, m), kModuleBadTag);
  // The tag in these 50 bytes is intact, but they are fewer than a header and count as a bad tag.
  // With a full header and 100 of the 888 index bytes, the index is what is reported.
  EXPECT_EQ(DecodeModule(std::span(block.data(), 50), m), kModuleBadTag);
  EXPECT_EQ(DecodeModule(std::span(block.data(), kModuleHeaderSize + 100), m), kModuleShortIndex);
  std::vector<uint8_t> badCrc = block;
  // Flips one bit in the low byte of the stored CRC. The packed text stays intact, so only the
  // comparison after decoding can refuse it.
  badCrc[102] ^= 1;
  EXPECT_EQ(DecodeModule(badCrc, m), kModuleBadText);
}

TEST(Catalogue, EscapesQuotesAndCodePage437) {
  auto cat = ParseCatalogue(Catalogue(""));
  EXPECT_EQ(cat.messages[5][0], "m5");
  // Later lines replace nothing: a number given twice is an error.
  std::string text = "language \"Deutsch\"\nbanner \"B\"\n";
  for (int i = 0; i < 222; ++i) {
    // The quotes around Gott are not escaped and must survive. \n splits the message into two
    // lines, \x01 becomes one byte and the doubled backslash a single one. The UTF-8 pairs C3 BC
    // and C3 9F become 0x81 and 0xE1 in code page 437.
    if (i == 7) text += "7 \"Gr\xC3\xBC\xC3\x9F \"Gott\"\\n\\x01\\\\ end\"\n";
    else text += std::to_string(i) + " \"x\"\n";
  }
  cat = ParseCatalogue(text);
  EXPECT_EQ(cat.language, "Deutsch");
  EXPECT_EQ(cat.banner, "B");
  ASSERT_EQ(cat.messages[7].size(), 2u);
  EXPECT_EQ(cat.messages[7][0], "Gr\x81\xE1 \"Gott\"");
  EXPECT_EQ(cat.messages[7][1], "\x01\\ end");
}

TEST(Catalogue, ErrorsNameTheLine) {
  struct Case {
    std::string text;
    std::string expect;
  } cases[] = {
      {Catalogue("5 \"again\"\n"), "line 224: message 5 is given twice"},
      {"language \"T\"\n0 \"a\"\n", "message 1 is missing"},
      {Catalogue("222 \"bad \\t escape\"\n"), "line 224: unknown escape \\t"},
      {Catalogue("222 no quotes\n"), "line 224: the text must stand in double quotes"},
      {Catalogue("222 \"" + std::string(256, 'a') + "\"\n"), "longer than 255"},
      {Catalogue("222 \"\xE2\x82\xAC\"\n"), "code page 437"},
      {Catalogue("x1 \"a\"\n"), "expected a message number"},
      {"0 \"a\"\n", "names no language"},
  };
  // Several cases use number 222 because 0 to 221 are already given, so the duplicate error cannot
  // answer first. Only a part of the message is compared, which leaves the rest of the wording
  // free.
  for (const auto& c : cases) {
    try {
      ParseCatalogue(c.text);
      ADD_FAILURE() << "accepted: " << c.expect;
    } catch (const CatalogueError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
  }
}

TEST(Catalogue, DefaultModuleNames) {
  EXPECT_EQ(tvx::pack::DefaultModuleName("English"), "[ENGLISH.LRM ]");
  EXPECT_EQ(tvx::pack::DefaultModuleName("Deutsch"), "[DEUTSCH.LRM ]");
  // The name is 14 characters with its brackets: the stem is cut to eight, and blanks in front of
  // the closing bracket fill up shorter ones. The non-ASCII letter is dropped, so six letters, the
  // extension and two blanks make the twelve inside.
  EXPECT_EQ(tvx::pack::DefaultModuleName("Español"), "[ESPAOL.LRM  ]");
  EXPECT_EQ(tvx::pack::DefaultModuleName("Nederlands"), "[NEDERLAN.LRM]");
}
