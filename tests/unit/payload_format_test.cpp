/*
 * Checks the 48-byte trailer that closes a program file, the tags that open its blocks, and the
 * scrambling of the script. A trailer is serialised, placed in a made-up file and found again by
 * its marker, from which the other fields are reached at fixed distances. Sample supplies the
 * trailer that most of these cases share. The last test ties trailer and script together: the
 * trailer's first part must be harmless when it is unscrambled as script text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/payload_format.h"

using namespace tvx::formats;

namespace {

// Puts the value together byte by byte, so the checks do not depend on the byte order or alignment
// rules of the host.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The bytes of the offsets all differ, so a swapped byte or field shows up. The name has exactly
// the 14 characters of its field.
PayloadTrailer Sample() {
  PayloadTrailer t;
  t.moduleOffset = 0x01020304;
  t.moduleName = "[ENGLISH.LRM ]";
  t.scriptOffset = 0x11121314;
  t.mapTailOffset = 0x21222324;
  t.libraryOffset = 0x31323334;
  t.mapOffset = 0x41424344;
  return t;
}

}  // namespace

// The fields add up to 48 bytes: a 4-byte offset, a length byte with 14 characters, a length byte
// with the 12-character marker, and four more offsets from byte 32 on.
TEST(Trailer, BytesSitWhereTheLayoutPutsThem) {
  auto b = SerializeTrailer(Sample());
  EXPECT_EQ(Le32(&b[0]), 0x01020304u);
  EXPECT_EQ(b[4], 14);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[5]), 14), "[ENGLISH.LRM ]");
  EXPECT_EQ(b[19], 12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[20]), 12), "934730434875");
  EXPECT_EQ(Le32(&b[32]), 0x11121314u);
  EXPECT_EQ(Le32(&b[36]), 0x21222324u);
  EXPECT_EQ(Le32(&b[40]), 0x31323334u);
  EXPECT_EQ(Le32(&b[44]), 0x41424344u);

  PayloadTrailer back = ParseTrailer(b);
  EXPECT_EQ(back.moduleOffset, 0x01020304u);
  EXPECT_EQ(back.moduleName, "[ENGLISH.LRM ]");
  EXPECT_EQ(back.mapOffset, 0x41424344u);
  EXPECT_EQ(back.markerLength, 12);
}

TEST(Trailer, ShortModuleNamesArePaddedWithBlanks) {
  PayloadTrailer t;
  t.moduleName = "[X]";
  auto b = SerializeTrailer(t);
  // Three characters and eleven blanks: the field keeps its width, so the marker stays at byte 20.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[5]), 14), "[X]           ");
}

TEST(Trailer, LocateTakesTheLastMarkerInTheFinalBytes) {
  // A file with an early decoy trailer and the real one at the end.
  std::vector<uint8_t> file(5000, 'x');
  PayloadTrailer decoy = Sample();
  decoy.scriptOffset = 7;
  auto d = SerializeTrailer(decoy);
  // The decoy's marker at 4,020 also lies within the last 2,048 bytes of the 5,048, so it is
  // passed over for being earlier, not for being out of range.
  std::memcpy(&file[4000], d.data(), d.size());
  auto real = SerializeTrailer(Sample());
  file.insert(file.end(), real.begin(), real.end());

  auto found = LocateTrailer(file, file.size());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->trailer.scriptOffset, 0x11121314u);
  EXPECT_EQ(found->trailerStart, file.size() - 48);
  EXPECT_EQ(found->markerLengthPos, file.size() - 48 + 19);

  // Passing only the tail of the file finds the same trailer.
  std::span<const uint8_t> tail(file.data() + file.size() - kTrailerReadSize, kTrailerReadSize);
  // The file size goes in separately, so positions found in the tail are still counted from the
  // start of the file.
  auto again = LocateTrailer(tail, file.size());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->trailerStart, found->trailerStart);
}

TEST(Trailer, MarkerBeforeTheFinal2048BytesIsNotFound) {
  std::vector<uint8_t> file(4000, 0);
  auto t = SerializeTrailer(Sample());
  std::memcpy(&file[100], t.data(), t.size());  // marker starts at 120
  EXPECT_FALSE(LocateTrailer(file, file.size()));
  // Moved so that the marker begins exactly 2048 bytes before the end.
  std::vector<uint8_t> edge(4000, 0);
  // The marker lands at 1,952, which is 4,000 - 2,048 and just counts. The module offset lies 20
  // bytes before that, outside the searched range, and must still be read.
  std::memcpy(&edge[4000 - 2048 - 20], t.data(), t.size());
  auto found = LocateTrailer(edge, edge.size());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->trailer.moduleOffset, 0x01020304u);
}

TEST(Trailer, BytesBeyondTheFileReadAsZero) {
  // A marker in the last bytes: the offsets behind it are missing.
  std::vector<uint8_t> file(100, 'a');
  // The marker fills bytes 88 to 99. The module offset 20 bytes earlier reads four 'a' (0x61),
  // while the script and map offsets would start at 100 and later.
  std::memcpy(&file[100 - 12], "934730434875", 12);
  auto found = LocateTrailer(file, file.size());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->trailer.scriptOffset, 0u);
  EXPECT_EQ(found->trailer.mapOffset, 0u);
  EXPECT_EQ(found->trailer.moduleOffset, 0x61616161u);
  EXPECT_FALSE(LocateTrailer(std::vector<uint8_t>(10, 0), 10));
}

// A tag is one length byte and then the name in brackets, so [SCRIPT] takes 1 + 8 bytes. Case
// counts, bytes after the tag do not matter, and a span shorter than the tag is no match.
TEST(BlockTags, LengthByteAndExactName) {
  const uint8_t script[] = {8, '[', 'S', 'C', 'R', 'I', 'P', 'T', ']', 0x55};
  EXPECT_TRUE(HasTag(script, BlockTag::Script));
  EXPECT_EQ(TagSize(BlockTag::Script), 9u);
  EXPECT_EQ(TagSize(BlockTag::Library), 6u);
  const uint8_t lower[] = {5, '[', 'p', 'v', 'l', ']'};
  EXPECT_FALSE(HasTag(lower, BlockTag::Library));
  const uint8_t badLength[] = {6, '[', 'P', 'V', 'M', ']'};
  EXPECT_FALSE(HasTag(badLength, BlockTag::Map));
  const uint8_t map[] = {5, '[', 'P', 'V', 'M', ']'};
  EXPECT_TRUE(HasTag(map, BlockTag::Map));
  EXPECT_FALSE(HasTag(std::span(map, 5), BlockTag::Map));
}

// Exclusive or with the same value undoes itself, so both directions give back the text.
TEST(Script, ScramblingIsExclusiveOrWithA7) {
  std::vector<uint8_t> text = {'B', 'e', 'e', 'p', 13, 10};
  ScrambleScript(text);
  EXPECT_EQ(text[0], 'B' ^ 0xA7);
  EXPECT_EQ(text[4], 13 ^ 0xA7);
  UnscrambleScript(text);
  EXPECT_EQ(text, (std::vector<uint8_t>{'B', 'e', 'e', 'p', 13, 10}));
}

// When the script runs on into the trailer, a comment line hides the module record from the
// compiler. A CR or Ctrl-Z among the unscrambled bytes would end that line or the text too soon,
// so such offsets do not fit.
TEST(Script, ModuleRecordMustNotHoldLineTerminatorsWhenUnscrambled) {
  PayloadTrailer t = Sample();
  t.moduleOffset = 0x00001000;
  EXPECT_TRUE(ModuleRecordFitsCommentLine(t));
  t.moduleOffset = 0x000010AA;  // 0xAA ^ 0xA7 = CR
  EXPECT_FALSE(ModuleRecordFitsCommentLine(t));
  t.moduleOffset = 0x00BD1000;  // 0xBD ^ 0xA7 = Ctrl-Z
  EXPECT_FALSE(ModuleRecordFitsCommentLine(t));
  auto record = ModuleRecordBytes(t);
  EXPECT_EQ(record[4], 14);
}
