// tarvenix-pack list, verify and extract on a library whose names were made
// to harm: control bytes that would drive the terminal, slashes and ".." that
// would lead out of the extraction folder. The library is written here with
// the format's own writer, then read by the real tool.
#include <gtest/gtest.h>

#include <set>

#include "formats/library_format.h"
#include "pack/commands.h"
#include "support/harness.h"

using namespace tvx;
using namespace tvx::test;

namespace {

// One record of the library together with what extraction should make of it. directory counts from
// 1 into the directory list, and 0 names no entry, so the file goes straight into the extraction
// folder.
struct Planned {
  std::string name;
  int16_t directory = 0;
  bool extracted = false;
  std::string hostPath;   // below the extraction folder, when extracted
};

// A separate library NAME.001 of stored files, one disk.
void WriteLibrary(const fs::path& file, const std::vector<Planned>& files, const std::vector<std::string>& directories) {
  // The file is put together as stored data first, then the map, then the file tail. Each offset
  // is taken from the sizes before the next part is appended, so the order of these steps must
  // stay.
  formats::LibraryMap map;
  std::string data;
  for (const Planned& f : files) {
    formats::LibraryRecord r;
    r.dataOffset = uint32_t(data.size());
    r.flags = formats::kFlagStored;
    r.name = f.name;
    r.attributes = 0x20;
    // The text holds the record's own index, since the record is pushed only at the end of the
    // loop. A file extracted under the wrong name is therefore noticed by its contents.
    const std::string bytes = "data of " + std::to_string(map.records.size());
    r.packedSize = r.unpackedSize = uint32_t(bytes.size());
    // A DOS date: year 14 after 1980, month 5, day 1.
    r.date = (14 << 9) | (5 << 5) | 1;
    r.targetDirectory = f.directory;
    r.queueMark = formats::kReplaceMark;
    data += bytes;
    map.records.push_back(r);
  }
  map.tail.product.name = "Hostile";
  map.tail.directories = directories;
  map.tail.disks.push_back(formats::DiskEntry{"Disk", "", 0, 0});
  const std::vector<uint8_t> block = formats::SerializeLibraryMap(map);
  formats::LibraryFileTail tail;
  tail.mapOffset = uint32_t(data.size());
  // The map's own tail follows its records, so its place in the file is the map's start plus the
  // length of the records' part.
  tail.mapTailOffset = tail.mapOffset + uint32_t(formats::MapRecordsEnd(map.records.size()));
  const auto tailBytes = formats::SerializeLibraryFileTail(tail);
  data.append(block.begin(), block.end());
  data.append(tailBytes.begin(), tailBytes.end());
  WriteFile(file, data);
}

// Runs the real binary as a process of its own, its path as the first argument, so that the tests
// judge exit status, standard output and standard error.
RunResult Pack(const std::vector<std::string>& args) {
  std::vector<std::string> argv{PackBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

// The raw control bytes in a text, line ends aside.
std::string ControlBytes(const std::string& text) {
  std::string found;
  // The cast matters where char is signed: without it bytes from 0x80 up would compare as
  // negative, and the UTF-8 of a printable glyph would count as control bytes.
  for (char c : text)
    if ((uint8_t(c) < 0x20 && c != '\n') || c == 0x7F) found += c;
  return found;
}

// The search moves on by one character after each hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class HostileLibrary : public ::testing::Test {
 protected:
  // Must stay in front of library, which is built from it; members are initialised in the order
  // they are declared.
  TempDir dir;
  fs::path library = dir / "EVIL.001";
  // Planned::directory and the texts expected below ("Directory 4", "directory entry 1") go by
  // position in this list, so an entry put in the middle would shift them.
  std::vector<std::string> directories = {
      "\\..\\..\\ESCAPE",        // 1: climbs out from the top
      "C:\\SUB\\..\\..\\OUT",    // 2: climbs out after going in
      "C:\\APP\\..\\SUB",        // 3: stays inside
      "\x1b[31mRED",             // 4: a terminal escape
      "..",                      // 5: one above
      "BIN\\\\.\\",              // 6: doubled and "." parts are nothing
  };
  // The position here is the record number that the tool reports, and the tests name records 1 and
  // 10 outright. Literals such as "\x07" "BEL.TXT" are split because B and E are hex digits and
  // would otherwise join the escape.
  std::vector<Planned> files = {
      {"GOOD.TXT", 0, true, "GOOD.TXT"},
      {"\x07" "BEL.TXT", 0, false, ""},
      {"A/B.TXT", 0, false, ""},
      {"A\\B.TXT", 0, false, ""},
      {"..", 0, false, ""},
      {".", 0, false, ""},
      {"", 0, false, ""},
      {"\x1b]0;X\x07", 0, false, ""},
      {"TAB\t.TXT", 0, false, ""},
      {"DEL\x7f.TXT", 0, false, ""},
      {"UP.TXT", 1, false, ""},
      {"OUT.TXT", 2, false, ""},
      {"IN.TXT", 3, true, "SUB/IN.TXT"},
      {"RED.TXT", 4, false, ""},
      {"ABOVE.TXT", 5, false, ""},
      {"BIN.TXT", 6, true, "BIN/BIN.TXT"},
      {"lower.txt", 0, true, "lower.txt"},
      {"\x9b" "CENT.TXT", 0, true, "\xc2\xa2" "CENT.TXT"},   // code page 437 0x9B is a glyph
  };
  void SetUp() override { WriteLibrary(library, files, directories); }
};

TEST_F(HostileLibrary, ListAndVerifyShowControlBytesEscaped) {
  const RunResult list = Pack({"list", library.string()});
  EXPECT_EQ(ControlBytes(list.out + list.err), "") << list.out << list.err;
  EXPECT_NE(list.out.find("\\x07BEL.TXT"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\\x1B]0;X\\x07"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("TAB\\x09.TXT"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("DEL\\x7F.TXT"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Directory 4: \\x1B[31mRED"), std::string::npos) << list.out;
  // The byte 0x9B is the cent sign in code page 437, so it comes out as the UTF-8 pair C2 A2 and
  // not as an escape.
  EXPECT_NE(list.out.find("\xc2\xa2" "CENT.TXT"), std::string::npos) << list.out;

  const RunResult verify = Pack({"verify", library.string()});
  EXPECT_EQ(verify.status, 1);
  EXPECT_EQ(ControlBytes(verify.out + verify.err), "") << verify.out << verify.err;
  EXPECT_NE(verify.out.find("(\\x07BEL.TXT): the name is not an upper-case 8.3 name"), std::string::npos) << verify.out;
}

TEST_F(HostileLibrary, ExtractRefusesNamesThatAreNotDosNamesAndKeepsInsideTheFolder) {
  // Two levels below the temporary folder, so that a path climbing out by two, such as entry 1,
  // would still land where the search at the end finds it.
  const fs::path x = dir / "deep" / "x";
  const RunResult r = Pack({"extract", library.string(), "-d", x.string()});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(ControlBytes(r.out + r.err), "") << r.err;

  size_t refused = 0, extracted = 0;
  // The library lies in the folder that is searched, so it belongs to the expected files from the
  // start.
  std::set<fs::path> expected = {library};
  for (size_t i = 0; i < files.size(); ++i) {
    const Planned& f = files[i];
    // The blank and the bracket after the number keep record 1 from matching the line of record
    // 10.
    const std::string line = "record " + std::to_string(i) + " (";
    if (f.extracted) {
      ++extracted;
      expected.insert(x / f.hostPath);
      EXPECT_EQ(ReadFile(x / f.hostPath), "data of " + std::to_string(i)) << f.hostPath;
      EXPECT_EQ(r.err.find(line), std::string::npos) << r.err;
    } else {
      ++refused;
      EXPECT_EQ(Count(r.err, line), 1u) << "record " << i << "\n" << r.err;
    }
  }
  // Together with the one line per refused record above, this rules out a refusal message for
  // anything else.
  EXPECT_EQ(Count(r.err, "; not extracted\n"), refused) << r.err;
  EXPECT_NE(r.err.find("record 1 (\\x07BEL.TXT): the name is not a DOS name; not extracted"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("record 10 (UP.TXT): directory entry 1 (\\..\\..\\ESCAPE) leads out"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find(std::to_string(extracted) + " files extracted"), std::string::npos) << r.out;

  // No file anywhere but the ones allowed, inside the folder.
  std::set<fs::path> found;
  // The walk starts at the temporary folder and not at x, as a file that escaped would lie outside
  // x.
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    if (!e.is_directory()) found.insert(e.path());
  EXPECT_EQ(found, expected);
}

// Printable works on UTF-8 text: a valid printable sequence passes whole, while a control
// character or a stray byte becomes \xNN for each of its bytes. Because a backslash is kept, the
// result cannot be turned back: the byte 0x07 and the four typed characters \x07 look alike
// afterwards.
TEST(PackPrintable, EscapesEveryControlCharacterAndStrayByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"PLAIN.TXT", "PLAIN.TXT"},
      {"\x07\x1b[2J\n", "\\x07\\x1B[2J\\x0A"},
      {"\x7f", "\\x7F"},
      {"\xc2\x85\xc2\x9b", "\\xC2\\x85\\xC2\\x9B"},   // C1 as UTF-8
      {"\xc2\xa0\xc3\xa9\xe2\x94\x80", "\xc2\xa0\xc3\xa9\xe2\x94\x80"},   // printable beyond ASCII
      {"\xff\xc3", "\\xFF\\xC3"},   // not UTF-8
      {"a\\x07", "a\\x07"},   // a backslash stays
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(pack::Printable(in), out) << in;
}

}  // namespace
