/*
 * Checks how LayOutDisks spreads packed files over disks of limited capacity, and how scripts,
 * names and times are brought into DOS form. The disk tests describe a set through Input and
 * compare the resulting starts, parts and record positions with sums worked out by hand. Disk 1
 * also carries the program and the map, and the map grows with the number of disks, so the
 * expected sizes depend on the final disk count. The script tests feed bytes in and compare the
 * converted text.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/library_format.h"
#include "pack/layout.h"
#include "pack/manifest.h"

using namespace tvx::pack;

namespace {

DiskLayoutInput Input(uint64_t capacity, std::vector<uint64_t> sizes, uint64_t program = 1000) {
  DiskLayoutInput in;
  in.capacity = capacity;
  in.programSize = program;
  // Counted before sizes is moved from further down.
  in.records = sizes.size();
  in.directories = 0;
  in.packedSizes = std::move(sizes);
  in.otherFilesSize = [](unsigned) { return uint64_t(20); };
  return in;
}

std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

TEST(DiskLayout, FillsDisksInTurnAndSpansFiles) {
  auto in = Input(100000, {30000, 80000, 90000, 10000});
  DiskLayout l = LayOutDisks(in);
  const uint64_t map = tvx::formats::MapRecordsEnd(4) + tvx::formats::MapTailSize(0, 3) + 12;
  EXPECT_EQ(l.mapSize, map);
  ASSERT_EQ(l.starts.size(), 3u);
  // Disk 1 gives up room to the program, the other files and the map, leaving 98,980 bytes less
  // the map. Disk 2 loses just the 20 bytes of other files and holds 99,980.
  const uint64_t d1 = 100000 - 1000 - 20 - map;
  EXPECT_EQ(l.parts[0], d1);
  EXPECT_EQ(l.starts[1], d1);
  EXPECT_EQ(l.parts[1], 100000 - 20u);
  EXPECT_EQ(l.parts[0] + l.parts[1] + l.parts[2], 210000u);
  // File 1 starts on disk 1 and runs into disk 2.
  EXPECT_EQ(l.recordDisk[0], 1);
  EXPECT_EQ(l.recordOffset[0], 0u);
  EXPECT_EQ(l.recordDisk[1], 1);
  EXPECT_EQ(l.recordOffset[1], 30000u);
  // File 2 starts on disk 2 at its position within that disk's file.
  EXPECT_EQ(l.recordDisk[2], 2);
  // File 2 begins 110,000 bytes into the whole data (30,000 + 80,000), and what disk 1 holds is
  // taken off.
  EXPECT_EQ(l.recordOffset[2], 110000 - d1);
  EXPECT_EQ(l.recordDisk[3], 3);
}

TEST(DiskLayout, AFileStartingAtABoundaryGoesToTheNextDisk) {
  // Disk 1's room with two disk entries in the map, filled exactly.
  auto in = Input(100000, {0, 0});
  const uint64_t room2 = 100000 - 1000 - 20 - (tvx::formats::MapRecordsEnd(2) + tvx::formats::MapTailSize(0, 2) + 12);
  // The sizes are replaced but stay two in number, since the map's size was worked out for two
  // records. The first file ends exactly with disk 1.
  in.packedSizes = {room2, 5000};
  DiskLayout l = LayOutDisks(in);
  ASSERT_EQ(l.starts.size(), 2u);
  EXPECT_EQ(l.recordDisk[1], 2);
  EXPECT_EQ(l.recordOffset[1], 0u);
}

TEST(DiskLayout, ListedDisksAreAllMade) {
  auto in = Input(100000, {10, 20});
  // Both files fit on disk 1, yet three disks are asked for. The empty ones start at 30, the end
  // of the data.
  in.listedDisks = 3;
  DiskLayout l = LayOutDisks(in);
  ASSERT_EQ(l.starts.size(), 3u);
  EXPECT_EQ(l.parts[0], 30u);
  EXPECT_EQ(l.starts[1], 30u);
  EXPECT_EQ(l.starts[2], 30u);
  EXPECT_EQ(l.parts[2], 0u);
}

TEST(DiskLayout, RefusesWhatTheInstallerCouldNotRead) {
  // Disk 1 cannot even hold the program file and the map.
  EXPECT_THROW(LayOutDisks(Input(1500, {10})), LayoutError);
  // A middle disk of 10,000 bytes: a 16,384-byte read would cross two
  // boundaries.
  try {
    // Each middle disk holds 10,020 - 20 = 10,000 bytes, less than one read, so a read starting
    // late on one disk would pass over the whole next one. The message is checked as well, because
    // other layouts fail with the same exception type.
    LayOutDisks(Input(10020, {30000}, 100));
    ADD_FAILURE() << "accepted";
  } catch (const LayoutError& e) {
    EXPECT_NE(std::string(e.what()).find("cross two disk boundaries"), std::string::npos) << e.what();
  }
  // More than 255 disks.
  EXPECT_THROW(LayOutDisks(Input(20000, {20000ull * 260}, 100)), LayoutError);
}

// With the flag set the text must end in a line of its own holding ";;", so a line end is added
// first when the last line has none. A line may hold 511 characters without its line end; 512 are
// refused.
TEST(Script, LineEndsBecomeCrLfAndTheRecordLandsInAComment) {
  auto v = [](std::string s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  EXPECT_EQ(Text(PrepareScript(v("A\nB\r\nC\rD"), false)), "A\r\nB\r\nC\r\nD");
  EXPECT_EQ(Text(PrepareScript(v("A\r\nB"), true)), "A\r\nB\r\n;;");
  EXPECT_EQ(Text(PrepareScript(v("A\r\n"), true)), "A\r\n;;");
  EXPECT_EQ(Text(PrepareScript(v("A\n"), true)), "A\r\n;;");
  EXPECT_EQ(Text(PrepareScript(v(""), true)), ";;");
  EXPECT_EQ(Text(PrepareScript(v("A\x1a"), true)), "A\x1a\r\n;;");
  std::string ok(511, 'x');
  EXPECT_NO_THROW(PrepareScript(v(ok + "\n" + ok), false));
  EXPECT_THROW(PrepareScript(v("a\n" + std::string(512, 'x')), false), LayoutError);
}

TEST(Names, DosEightDotThree) {
  for (const char* good : {"A", "README.TXT", "12345678.123", "A-B_C.$$$", "NO.EX", "\x80\x81.\x82"})
    EXPECT_TRUE(IsDosName(good)) << good;
  for (const char* bad : {"", ".TXT", "TOOLONGNAME.TXT", "A.TEXT", "A.", "A B.TXT", "A+B", "A.B.C", "a*.txt", "readme.txt"})
    EXPECT_FALSE(IsDosName(bad)) << bad;
  // The question mark gives way to the disk number; a template without one is used as it is.
  EXPECT_EQ(LabelFromTemplate("Disk ?", 12), "Disk 12");
  EXPECT_EQ(LabelFromTemplate("Fixed", 2), "Fixed");
}

// DOS time counts seconds in steps of two, so the 5 stands for 10 seconds and the time is
// 12:30:10. Odd seconds could not survive the round trip.
TEST(Names, DosDateTimeRoundTrip) {
  fs::file_time_type t = HostTime(uint16_t((14 << 9) | (5 << 5) | 1), uint16_t((12 << 11) | (30 << 5) | 5));
  uint16_t d = 0, tm = 0;
  DosDateTime(t, d, tm);
  EXPECT_EQ(d, (14 << 9) | (5 << 5) | 1);
  EXPECT_EQ(tm, (12 << 11) | (30 << 5) | 5);
}

TEST(Script, LineEndsSplitBetweenPiecesStayOne) {
  auto v = [](std::string s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // The converter must remember between calls that a piece ended in CR, so that an LF opening the
  // next piece adds no second line end. The lone "\n" after "C\n" is a real empty line and stays.
  // The last CR becomes CR LF at once, with no closing call.
  DosLineEnds ends;
  std::vector<uint8_t> out;
  for (const char* piece : {"A\r", "\nB\r", "C\n", "\n", "D\r"}) ends.Convert(v(piece), out);
  EXPECT_EQ(Text(out), "A\r\nB\r\nC\r\n\r\nD\r\n");
}
