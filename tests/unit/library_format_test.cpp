/*
 * Pins down the byte layout of the library structures: records, product block, disk entries, the
 * whole map, the file tail and the disk identification text. The layout tests serialize a filled
 * structure, probe the bytes at absolute offsets and then parse the same bytes back, so a mistake
 * made alike in writer and reader still shows. Others alter or cut the bytes to show how the
 * parsers treat short input.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "formats/library_format.h"

using namespace tvx::formats;
using tvx::codec::PackMethod;

namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before its shift: a uint8_t promotes to int, and shifting 0x80 or more left
// by 24 would leave the range of int.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

LibraryRecord SampleRecord() {
  LibraryRecord r;
  r.dataOffset = 0x01020304;
  r.flags = kFlagTree | kFlagCheckCrc;
  r.name = "README.TXT";
  r.attributes = 0x21;
  r.packedSize = 0x11121314;
  r.date = 0x1CA1;
  r.time = 0x6345;
  r.crc = 0xBEEF;
  r.disk = 3;
  r.unpackedSize = 0x21222324;
  r.groups = {1, 2, 255};
  r.requiredGroups = {7, 0, 0};
  r.targetDirectory = -3;
  r.queueMark = kReplaceMark | kReplaceOlder | kReplaceAsk;
  return r;
}

}  // namespace

TEST(LibraryRecord, FieldsAtTheirOffsets) {
  std::array<uint8_t, kLibraryRecordSize> b;
  // A filler other than zero, so that the zeros expected at 16, 18, 30, 32 and 46 prove the
  // serializer writes those bytes.
  b.fill(0xEE);
  SerializeLibraryRecord(SampleRecord(), b);
  EXPECT_EQ(b[0], 26);
  EXPECT_EQ(Le32(&b[1]), 0x01020304u);
  EXPECT_EQ(b[5], 0x50);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[6])), "README.TXT");
  EXPECT_EQ(b[16], 0);  // zero-terminated, rest of the field zero
  EXPECT_EQ(b[18], 0);
  EXPECT_EQ(b[19], 0x21);
  EXPECT_EQ(Le32(&b[20]), 0x11121314u);
  EXPECT_EQ(Le16(&b[24]), 0x1CA1);
  EXPECT_EQ(Le16(&b[26]), 0x6345);
  EXPECT_EQ(Le16(&b[28]), 0xBEEF);
  EXPECT_EQ(b[30], 0);
  EXPECT_EQ(b[31], 3);
  EXPECT_EQ(b[32], 0);
  EXPECT_EQ(Le32(&b[33]), 0x21222324u);
  EXPECT_EQ(b[37], 1);
  EXPECT_EQ(b[39], 255);
  EXPECT_EQ(b[40], 7);
  EXPECT_EQ(Le16(&b[43]), 0xFFFD);
  EXPECT_EQ(b[45], 0x83);
  EXPECT_EQ(b[46], 0);
  EXPECT_TRUE(RecordNameTerminated(b));

  LibraryRecord back = ParseLibraryRecord(b);
  EXPECT_EQ(back.name, "README.TXT");
  EXPECT_EQ(back.targetDirectory, -3);
  EXPECT_EQ(back.groups, (std::array<uint8_t, 3>{1, 2, 255}));
  EXPECT_EQ(back.unpackedSize, 0x21222324u);

  // Offsets 6 to 18 now hold no zero, so the parser has to stop at the field's width instead of
  // running into the attribute byte at 19.
  std::memset(&b[6], 'A', 13);
  EXPECT_FALSE(RecordNameTerminated(b));
  EXPECT_EQ(ParseLibraryRecord(b).name, std::string(13, 'A'));
}

// Several method bits can be set at once, and the first in a fixed order wins: 0x18 holds 0x08 and
// 0x10 and is Stored, 0x30 holds 0x10 and 0x20 and is Tree. Other bits are ignored, so 0x47 gives
// None.
TEST(LibraryRecord, MethodFlagsInTheInstallersOrder) {
  EXPECT_EQ(MethodOfFlags(0x08), PackMethod::Stored);
  EXPECT_EQ(MethodOfFlags(0x18), PackMethod::Stored);
  EXPECT_EQ(MethodOfFlags(0xD0), PackMethod::Tree);
  EXPECT_EQ(MethodOfFlags(0x30), PackMethod::Tree);
  EXPECT_EQ(MethodOfFlags(0x60), PackMethod::Dictionary);
  EXPECT_EQ(MethodOfFlags(0x47), PackMethod::None);
}

TEST(ProductBlock, FieldsAtTheirOffsets) {
  ProductBlock p;
  p.name = "Product";
  p.version = "2.1";
  p.scriptName = "INSTALL.INF";
  p.diskCheck = 1;
  p.mediaClass = 3;
  p.defaultDirectory = std::string(20, 'D');  // cut to its 13 characters
  std::array<uint8_t, kProductBlockSize> b{};
  SerializeProductBlock(p, b);
  EXPECT_EQ(b[0], 7);
  EXPECT_EQ(b[81], 3);
  EXPECT_EQ(b[162], 11);
  EXPECT_EQ(b[243], 1);
  EXPECT_EQ(b[244], 3);
  // The length byte at 249 is followed by characters 250 to 262, so offset 262 holds the last
  // letter kept.
  EXPECT_EQ(b[249], 13);
  EXPECT_EQ(b[262], 'D');
  ProductBlock back = ParseProductBlock(b);
  EXPECT_EQ(back.version, "2.1");
  EXPECT_EQ(back.defaultDirectory, std::string(13, 'D'));
}

TEST(DiskEntry, FieldsAtTheirOffsets) {
  DiskEntry d{"Disk 2", "VOL2", 123456, 0};
  std::array<uint8_t, kDiskEntrySize> b{};
  SerializeDiskEntry(d, b);
  EXPECT_EQ(b[0], 6);
  EXPECT_EQ(b[83], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[84]), 4), "VOL2");
  EXPECT_EQ(Le32(&b[109]), 123456u);
  DiskEntry back = ParseDiskEntry(b);
  EXPECT_EQ(back.label, "Disk 2");
  EXPECT_EQ(back.start, 123456u);
}

TEST(LibraryMap, WholeBlockLayoutAndReadBack) {
  LibraryMap map;
  for (int i = 0; i < 3; ++i) {
    map.records.push_back(SampleRecord());
    map.records.back().name = "F" + std::to_string(i) + ".DAT";
  }
  map.tail.product.name = "P";
  map.tail.templates = {"Disk ?", "VOL?", "LIB.00?"};
  map.tail.directories = {"BIN", "C:\\TOOLS"};
  map.tail.disks = {{"Disk 1", "", 0, 0}, {"Disk 2", "V2", 5000, 0}};
  map.tail.storedDiskCount = 2;
  std::vector<uint8_t> b = SerializeLibraryMap(map);
  // Tag, records, product block, templates, a two-byte directory count, directories, a one-byte
  // disk count, disks: 6 + 141 + 263 + 107 + 2 + 176 + 1 + 234 = 930.
  ASSERT_EQ(b.size(), 6 + 3 * 47 + 263 + 107 + 2 + 2 * 88 + 1 + 2 * 117u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 6), "\x05[PVM]");
  EXPECT_EQ(b[6 + 47], 26);
  const size_t tail = MapRecordsEnd(3);
  EXPECT_EQ(tail, 6 + 141u);
  EXPECT_EQ(RecordCount(1000, uint32_t(1000 + tail)), 3u);
  // Only whole records count: 141 + 46 = 187 bytes hold three of 47. An end 3 bytes after the
  // start does not even cover the tag and must give 0, not a wrapped difference.
  EXPECT_EQ(RecordCount(1000, uint32_t(1000 + tail + 46)), 3u);
  EXPECT_EQ(RecordCount(1000, 1003), 0u);
  EXPECT_EQ(b[tail + 263], 6);  // the disk-label template
  EXPECT_EQ(Le16(&b[tail + 263 + 107]), 2);
  EXPECT_EQ(b[tail + 263 + 107 + 2 + 2 * 88], 2);

  size_t used = 0;
  auto back = ParseMapTail(std::span(b).subspan(tail), &used);
  ASSERT_TRUE(back);
  EXPECT_EQ(used, b.size() - tail);
  EXPECT_EQ(back->directories[1], "C:\\TOOLS");
  EXPECT_EQ(back->disks[1].volumeLabel, "V2");
  EXPECT_EQ(back->templates.fileName, "LIB.00?");
  EXPECT_EQ(DiskPartEnd(back->disks, 1), 5000u);
  EXPECT_EQ(DiskPartEnd(back->disks, 2), kUnlimitedPart);

  // Cut before the disk count: unreadable.
  EXPECT_FALSE(ParseMapTail(std::span(b).subspan(tail, 263 + 107 + 2 + 2 * 88)));
}

TEST(LibraryMap, StoredDiskCountZeroIsOneDisk) {
  LibraryMap map;
  map.records.push_back(SampleRecord());
  std::vector<uint8_t> b = SerializeLibraryMap(map);
  const size_t countAt = MapRecordsEnd(1) + 263 + 107 + 2;
  // The count lies at 53 + 372 = 425, as this map has no directories. A stored 0 stays 0 in
  // storedDiskCount but still yields one disk, even with too few bytes behind it for an entry.
  b[countAt] = 0;
  b.resize(countAt + 1 + 20);  // fewer than 117 bytes follow
  auto tail = ParseMapTail(std::span(b).subspan(MapRecordsEnd(1)));
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->storedDiskCount, 0);
  ASSERT_EQ(tail->disks.size(), 1u);
  EXPECT_EQ(DiskPartEnd(tail->disks, 1), kUnlimitedPart);
}

TEST(LibraryFile, TailAndDiskNames) {
  auto b = SerializeLibraryFileTail({0x11223344, 0, 0x55667788});
  EXPECT_EQ(Le32(&b[0]), 0x11223344u);  // 12 bytes before the end
  EXPECT_EQ(Le32(&b[8]), 0x55667788u);  // the last 4
  auto t = ParseLibraryFileTail(b);
  EXPECT_EQ(t.mapOffset, 0x55667788u);
  EXPECT_EQ(t.mapTailOffset, 0x11223344u);

  EXPECT_EQ(LibraryFileForDisk("A:\\PRODUCT.001", 2), "A:\\PRODUCT.002");
  EXPECT_EQ(LibraryFileForDisk("X.001", 12), "X.012");
  EXPECT_EQ(LibraryFileForDisk("X.001", 255), "X.255");
}

TEST(DiskId, TextAndLineEnds) {
  EXPECT_EQ(DiskIdText("Prod", "1.0", "Disk 1"), "Prod\r\n1.0\r\nDisk 1\r\n");
  auto l = [](std::string s) { return ParseDiskId(std::vector<uint8_t>(s.begin(), s.end())); };
  EXPECT_EQ(l("A\r\nB\r\nC\r\n"), (std::array<std::string, 3>{"A", "B", "C"}));
  EXPECT_EQ(l("A\nB\rC"), (std::array<std::string, 3>{"A", "B", "C"}));
  EXPECT_EQ(l("A\r\n\r\nC"), (std::array<std::string, 3>{"A", "", "C"}));
  EXPECT_EQ(l("Only"), (std::array<std::string, 3>{"Only", "", ""}));
  // Only the first 246 bytes are read.
  auto cut = l(std::string(240, 'p') + "\r\nVERSION\r\nL\r\n");
  // 240 letters and CR LF use 242 bytes, which leaves 4 of the 246 for the second line.
  EXPECT_EQ(cut[1], "VERS");
}
