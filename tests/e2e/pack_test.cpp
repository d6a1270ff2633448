// tarvenix-pack end to end: build program files and separate libraries from
// manifests, then list, verify and extract them; the bytes written are read
// back here independently of the tool's own readers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>
#include <sstream>

#include "support/harness.h"

using namespace tvx::test;

namespace {

// The fields read here are little-endian: bytes 0x78 0x03 give 0x0378, which is 888. Going through
// uint8_t matters because a plain char may be signed, and a byte of 0x80 or more would then spread
// its sign over the high bits. There is no bounds check, so the caller must know that both bytes
// lie inside the string.
uint16_t Le16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
// Bytes are widened to uint32_t before the shift, since a high byte of 0x80 or more shifted by 24
// would not fit a signed int. As in Le16, all the bytes read must lie inside the string.
uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// Text that compresses: numbered lines.
std::string TextBytes(size_t n) {
  // Adds whole lines until there are at least n bytes, then cuts, so the last line may end in the
  // middle. The result depends on n alone, and a shorter text is the beginning of a longer one.
  std::string s;
  for (int i = 0; s.size() < n; ++i) s += "Line " + std::to_string(i) + " of the product's read-me text.\r\n";
  s.resize(n);
  return s;
}

// Puts the tool's path in front as argv[0]; callers begin with the subcommand. The result's
// status, out and err are what the tests judge.
RunResult Pack(const std::vector<std::string>& args) {
  std::vector<std::string> argv{PackBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

// getline drops the "\n", and a newline at the very end adds no empty entry, so size() can stand
// for the number of messages printed. A "\r" would stay in the line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The record lines of `list`, by name.
std::map<std::string, std::vector<std::string>> ListedRecords(const std::string& out) {
  std::map<std::string, std::vector<std::string>> rows;
  bool table = false;
  for (const auto& l : Lines(out)) {
    // The table starts after its header; whatever `list` prints before that is skipped. The space
    // in "NAME " keeps a longer word from passing for the header.
    if (l.rfind("NAME ", 0) == 0) {
      table = true;
      continue;
    }
    if (!table) continue;
    // Cells are split at white space, so they are told apart by position alone: 0 name, 1 and 2
    // unpacked and packed size, 3 method, 4 CRC, 5 groups, 6 required groups, 7 directory, 8 disk,
    // 9 date, 10 time, 11 attributes, 12 replace rule. An empty cell would shift those after it.
    std::istringstream in(l);
    std::vector<std::string> cols;
    for (std::string w; in >> w;) cols.push_back(w);
    // A second row of the same name replaces the first, so the size of the map counts different
    // names, not lines.
    if (!cols.empty()) rows[cols[0]] = cols;
  }
  return rows;
}

// One 47-byte record of the map in decoded form, filled by RecordAt.
struct MapRecord {
  uint8_t signature, flags, disk, attributes, queueMark;
  // The offset counts from the start of the library's data: behind the 6-byte "[PVL]" tag in a
  // program file, from byte 0 of the first file in a separate library, where it runs on across the
  // disks.
  uint32_t dataOffset, packedSize, unpackedSize;
  uint16_t date, time, crc;
  // Directories count from 1 in the order of the manifest's list; 0 is the target directory
  // itself.
  int16_t dir;
  std::string name;
};

// Picks the fields from fixed offsets in the record starting at `at`. The name has 13 bytes, +6 to
// +18: twelve for an 8.3 name and one for the NUL that ends it, which is where the c_str() copy
// stops. The gaps, such as +30 and +37 to +42, are not looked at by these tests.
MapRecord RecordAt(const std::string& s, size_t at) {
  MapRecord r;
  r.signature = uint8_t(s[at]);
  r.dataOffset = Le32(s, at + 1);
  r.flags = uint8_t(s[at + 5]);
  r.name = std::string(s.c_str() + at + 6);
  r.attributes = uint8_t(s[at + 19]);
  r.packedSize = Le32(s, at + 20);
  r.date = Le16(s, at + 24);
  r.time = Le16(s, at + 26);
  r.crc = Le16(s, at + 28);
  r.disk = uint8_t(s[at + 31]);
  r.unpackedSize = Le32(s, at + 33);
  r.dir = int16_t(Le16(s, at + 43));
  r.queueMark = uint8_t(s[at + 45]);
  return r;
}

// XOR is its own inverse, so the same call scrambles and unscrambles; a "\r" (0x0D) is 0xAA in the
// file. The separate-library test uses it on bytes that were not scrambled, to get what a reader
// of the script would see there.
std::string Unscramble(std::string s) {
  for (char& c : s) c = char(c ^ 0xA7);
  return s;
}

// There is no line end after EndScript, and the comment line is indented: since the bytes are
// compared exactly, a build that trimmed the text or closed its last line would show.
const char* kScript = "Beep\r\nTextLine \"Hello\"\r\n  ;; a comment\r\nEndScript";

// googletest makes a new fixture object for each test, so each has a `dir` of its own. Manifest()
// writes to the same product.toml every time: a second call replaces the first manifest, and a
// path returned earlier then leads to the new text. Relative sources in a manifest are looked up
// from this folder.
class PackTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path Manifest(const std::string& toml) {
    fs::path p = dir / "product.toml";
    WriteFile(p, toml);
    return p;
  }
};

}  // namespace

// Takes four records through build, list, verify and extract, one for each method asked for and
// one empty file with defaults. The layout is checked from the trailer inwards, since the trailer
// holds the offsets of the other blocks.
TEST_F(PackTest, LibraryInsideTheProgramFileRoundTrips) {
  WriteFile(dir / "install.inf", kScript);
  // Random bytes leave nothing to compress, numbered lines a great deal; the dictionary source has
  // both, so its coder meets the change from one to the other.
  const std::string stored = RandomBytes(40000, 1), tree = TextBytes(70000), dict = TextBytes(50000) + RandomBytes(3000, 2);
  WriteFile(dir / "src/STORED.BIN", stored);
  WriteFile(dir / "src/tree.txt", tree);
  WriteFile(dir / "src/dict.dat", dict);
  WriteFile(dir / "src/EMPTY", "");
  fs::path m = Manifest(R"(
[product]
name = "Round Trip"
version = "2.5"
directory = "ROUND"
media = "fixed"

[script]
file = "install.inf"

[library]
directories = ["BIN", "\\SHARED"]

[[file]]
source = "src/STORED.BIN"
method = "stored"
groups = [1, 2, 3]
required = [9]
attributes = "RHA"
date = 1994-05-01
time = 12:30:10

[[file]]
source = "src/tree.txt"
name = "readme.txt"
method = "tree"
directory = 2
replace = ["older", "ask"]
date = "2001-12-31"
time = "23:59:58"

[[file]]
source = "src/dict.dat"
method = "dictionary"
crc = false
directory = "SUB\\DEEP"
replace = "never"
date = 1980-01-01
time = 00:00:00

[[file]]
source = "src/EMPTY"
)");
  fs::path out = dir / "out/SETUP";
  // The output's folder has to be there beforehand; the build refuses one that is missing, as
  // BadOutputsAndPlainFileProblems checks.
  fs::create_directories(out.parent_path());
  // The script holds a line the installer does not know; the bytes are what counts here.
  RunResult b = Pack({"build", m.string(), "-o", out.string(), "--no-check"});
  ASSERT_EQ(b.status, 0) << b.err;

  // The program file: the runtime, then the blocks, then the trailer.
  const std::string prog = ReadFile(out);
  const std::string runtime = ReadFile(RuntimeBinary());
  // An assertion that ends the test, because the offsets below are taken back from the end of the
  // file: with fewer than 48 bytes the subtraction would wrap round.
  ASSERT_GT(prog.size(), runtime.size() + 48);
  EXPECT_EQ(prog.compare(0, runtime.size(), runtime), 0);
  EXPECT_TRUE(fs::status(out).permissions() == fs::status(RuntimeBinary()).permissions());
  // The trailer is 48 bytes: the module's offset (4), the module name as a length byte and 14
  // characters (15), another string with a length byte and 12 characters (13), then the offsets of
  // script, tail, library and map (16). Hence the positions +4, +19, +32, +36, +40 and +44.
  const size_t t = prog.size() - 48;
  // The literal is in two parts because a hex escape takes in as many hex digits as follow; in one
  // piece the digits would become part of "\x0c". The same goes for "\x07" before the E of
  // "English" below.
  EXPECT_EQ(prog.substr(t + 19, 13), "\x0c" "934730434875");
  EXPECT_EQ(prog.substr(t + 4, 15), "\x0e[ENGLISH.LRM ]");
  // The offsets count from the first byte of the program file, runtime included. The blocks follow
  // one another as module, script, library, map, tail.
  const uint32_t module = Le32(prog, t), script = Le32(prog, t + 32), tail = Le32(prog, t + 36),
                 library = Le32(prog, t + 40), map = Le32(prog, t + 44);
  EXPECT_EQ(module, runtime.size());
  EXPECT_EQ(prog.substr(module, 6), "\x05[LRM]");
  EXPECT_EQ(prog.substr(module + 6, 8), "\x07" "English");
  EXPECT_EQ(Le16(prog, module + 92), 888);
  EXPECT_EQ(Le32(prog, module + 94), 9552u);
  // The module is a header of 107 bytes, a block of the length given at +92 and a block of the
  // length given at +98, with the script directly behind. Inside the header the length at +98 ends
  // at 102, the CRC takes 102 and 103, and the three zero bytes take 104 to 106.
  EXPECT_EQ(module + 107 + 888 + Le32(prog, module + 98), script);
  EXPECT_EQ(prog.substr(module + 104, 3), std::string(3, '\0'));
  EXPECT_EQ(prog.substr(script, 9), "\x08[SCRIPT]");
  // With the library behind it, the script is the publisher's text exactly.
  EXPECT_EQ(Unscramble(prog.substr(script + 9, library - script - 9)), kScript);
  EXPECT_EQ(prog.substr(library, 6), "\x05[PVL]");
  EXPECT_EQ(prog.substr(map, 6), "\x05[PVM]");
  // The map is its 6-byte tag and four records of 47 bytes, 194 bytes in all, and the tail starts
  // right after it.
  EXPECT_EQ(tail, map + 6 + 4 * 47);
  EXPECT_EQ(uint8_t(prog[tail + 244]), 3);  // media class "fixed"

  MapRecord first = RecordAt(prog, map + 6);
  EXPECT_EQ(first.signature, 26);
  EXPECT_EQ(first.name, "STORED.BIN");
  EXPECT_EQ(first.dataOffset, 0u);
  // The method and the CRC share this byte: 0x48 is 0x08 for stored plus 0x40 for a CRC. The tree
  // record has 0x10 plus 0x40, and the dictionary record, built with crc = false, has 0x20 alone.
  EXPECT_EQ(first.flags, 0x48);
  EXPECT_EQ(prog.substr(library + 6, 40000), stored);
  // DOS attribute bits: read-only 0x01, hidden 0x02 and archive 0x20 make 0x23 for "RHA".
  EXPECT_EQ(first.attributes, 0x23);
  // DOS packs a date as years since 1980, month and day: 1994 gives 14, so the value is 7168 + 160
  // + 1 = 7329.
  EXPECT_EQ(first.date, (14 << 9) | (5 << 5) | 1);
  // Seconds are kept in steps of two, so 10 is stored as 5. An odd second could not come back from
  // `list` or `extract`, which is why the times in the manifest have even ones.
  EXPECT_EQ(first.time, (12 << 11) | (30 << 5) | 5);
  // This byte differs with the record's replace rule: 0x02 where the manifest gives none and
  // `list` says "always", 0x83 for older with ask, 0x06 for never.
  EXPECT_EQ(first.queueMark, 0x02);
  MapRecord second = RecordAt(prog, map + 6 + 47);
  // The manifest says "readme.txt"; the map holds the name in upper case.
  EXPECT_EQ(second.name, "README.TXT");
  EXPECT_EQ(second.flags, 0x50);
  // The first file is stored as it is, so its 40000 bytes put the second at 40000, with no padding
  // between them.
  EXPECT_EQ(second.dataOffset, 40000u);
  EXPECT_EQ(second.dir, 2);
  EXPECT_EQ(second.queueMark, 0x83);
  MapRecord third = RecordAt(prog, map + 6 + 94);
  EXPECT_EQ(third.flags, 0x20);
  // "SUB\DEEP" is not in the manifest's directory list, so the build adds it behind "BIN" and
  // "\SHARED" as number 3.
  EXPECT_EQ(third.dir, 3);
  EXPECT_EQ(third.queueMark, 0x06);

  RunResult l = Pack({"list", out.string()});
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_NE(l.out.find("222 messages"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("Directory 3: SUB\\DEEP"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("Records: 4"), std::string::npos);
  auto rows = ListedRecords(l.out);
  ASSERT_EQ(rows.size(), 4u);
  // The whole row is compared, so it must have exactly 13 cells. The CRC cell is compared with
  // itself: its value is left open here, while the cells around it are fixed.
  EXPECT_EQ(rows["STORED.BIN"], (std::vector<std::string>{"STORED.BIN", "40000", "40000", "stored",
                                                          rows["STORED.BIN"][4], "1,2,3", "9", "0", "1",
                                                          "1994-05-01", "12:30:10", "RHA", "always"}));
  EXPECT_EQ(rows["README.TXT"][3], "tree");
  EXPECT_EQ(rows["README.TXT"][12], "older,ask");
  EXPECT_EQ(rows["DICT.DAT"][3], "dictionary");
  // With crc = false there is no checksum to show, and the dash keeps the later columns in their
  // places.
  EXPECT_EQ(rows["DICT.DAT"][4], "-");
  EXPECT_EQ(rows["DICT.DAT"][12], "never");
  EXPECT_EQ(rows["EMPTY"][1], "0");

  RunResult v = Pack({"verify", out.string()});
  EXPECT_EQ(v.status, 0) << v.out << v.err;

  fs::path x = dir / "x";
  RunResult e = Pack({"extract", out.string(), "-d", x.string()});
  ASSERT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(ReadFile(x / "STORED.BIN"), stored);
  // The leading backslash of "\SHARED" is dropped on extraction, so the file lands below the
  // folder given with -d and not at the root of the file system.
  EXPECT_EQ(ReadFile(x / "SHARED/README.TXT"), tree);
  EXPECT_EQ(ReadFile(x / "SUB/DEEP/DICT.DAT"), dict);
  EXPECT_EQ(ReadFile(x / "EMPTY"), "");
  // Date and time in local time; read-only is the owner write bit.
  struct stat st;
  ASSERT_EQ(stat((x / "STORED.BIN").c_str(), &st), 0);
  std::tm tm = *std::localtime(&st.st_mtime);
  EXPECT_EQ(tm.tm_year + 1900, 1994);
  EXPECT_EQ(tm.tm_mon + 1, 5);
  EXPECT_EQ(tm.tm_hour, 12);
  EXPECT_EQ(tm.tm_sec, 10);
  EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
  // Hidden and archive in the extended attribute, where the file system has them.
  char attr[16];
  // A negative result means the attribute cannot be read, as on a file system without user
  // attributes, and the check is left out. The value has no NUL at its end, so its length comes
  // from n. 0x22 is the record's 0x23 without the read-only bit, which the file mode carries.
  ssize_t n = getxattr((x / "STORED.BIN").c_str(), "user.DOSATTRIB", attr, sizeof attr);
  if (n >= 0) {
    EXPECT_EQ(std::string(attr, size_t(n)), "0x22");
  }
  // The counterpart to STORED.BIN: this record was given no attributes, so the owner may still
  // write the file.
  ASSERT_EQ(stat((x / "SHARED/README.TXT").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
}

// The three stored files make 200000 bytes, which would fill two disks of 100000 by themselves;
// the program file, map and DISK.ID push the data on to a third. The sizes are chosen so that B
// crosses from disk 1 to 2 and C from 2 to 3.
TEST_F(PackTest, SeparateLibraryOnThreeDisksWithFilesSpanningDisks) {
  // A small stand-in runtime keeps the disks small.
  WriteFile(dir / "rt", "#!/bin/sh\nexit 0\n");
  fs::permissions(dir / "rt", fs::perms::owner_all);
  WriteFile(dir / "install.inf", "Beep\nEndScript\n");
  const std::string a = RandomBytes(30000, 3), b = RandomBytes(90000, 4), c = RandomBytes(80000, 5);
  WriteFile(dir / "f/A.BIN", a);
  WriteFile(dir / "f/B.BIN", b);
  WriteFile(dir / "f/C.BIN", c);
  fs::path m = Manifest(R"(
[product]
name = "Three   Disks"
version = "1.0"
recognition = "diskid"

[script]
file = "install.inf"

[library]
placement = "separate"
name = "tri"
capacity = 100000
label_template = "Program disk ?"
volume_template = "TRI?"

[[disk]]
label = "Setup disk"
volume = "setup"

[[file]]
source = "f/*.BIN"
method = "stored"
)");
  fs::path out = dir / "disks";
  RunResult r = Pack({"build", m.string(), "-o", out.string(), "--runtime", (dir / "rt").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (int d = 1; d <= 3; ++d) EXPECT_TRUE(fs::exists(out / ("DISK" + std::to_string(d)) / ("TRI.00" + std::to_string(d))));
  EXPECT_FALSE(fs::exists(out / "DISK4"));
  // DISK.ID holds name, version and disk label, each line ended by CR LF. The run of spaces in the
  // product name must survive. Disk 1 takes its label from its own [[disk]] entry; disk 3 has none
  // and gets the template with "?" replaced by 3.
  EXPECT_EQ(ReadFile(out / "DISK1/DISK.ID"), "Three   Disks\r\n1.0\r\nSetup disk\r\n");
  EXPECT_EQ(ReadFile(out / "DISK3/DISK.ID"), "Three   Disks\r\n1.0\r\nProgram disk 3\r\n");
  // The capacity covers all that shares the disk, so the library's part on disk 1 has to leave
  // room for the program file and DISK.ID.
  uint64_t disk1 = fs::file_size(out / "DISK1/INSTALL") + fs::file_size(out / "DISK1/TRI.001") +
                   fs::file_size(out / "DISK1/DISK.ID");
  EXPECT_LE(disk1, 100000u);

  // The first library file: data, map, and the offsets in its last 12 bytes.
  const std::string lib = ReadFile(out / "DISK1/TRI.001");
  // A separate library has no 48-byte trailer: the tail's offset is 12 bytes before the end of its
  // first file and the map's offset 4 before it.
  const uint32_t map = Le32(lib, lib.size() - 4), tail = Le32(lib, lib.size() - 12);
  EXPECT_EQ(lib.substr(map, 6), "\x05[PVM]");
  EXPECT_EQ(tail, map + 6 + 3 * 47);
  EXPECT_NE(uint8_t(lib[tail + 243]), 0);  // recognised by DISK.ID
  // The disk table begins 372 bytes into the tail with a count byte. Entries of 117 bytes follow,
  // with the volume label at +83 and the disk's start offset at +109.
  const size_t disks = tail + 263 + 107 + 2;
  ASSERT_EQ(uint8_t(lib[disks]), 3);
  // d counts from 1 as the folders do, so disk 2's entry starts 117 bytes after disk 1's.
  auto diskStart = [&](int d) { return Le32(lib, disks + 1 + size_t(d - 1) * 117 + 109); };
  EXPECT_EQ(diskStart(1), 0u);
  EXPECT_EQ(diskStart(2), map);  // disk 1's part ends where the map begins
  // Start offsets run through the disks as one stream, so the distance between two of them is the
  // size of the part in between.
  EXPECT_EQ(diskStart(3) - diskStart(2), fs::file_size(out / "DISK2/TRI.002"));
  // The manifest's "setup" is stored in upper case; disk 2 has no entry of its own and gets "TRI2"
  // from the template "TRI?".
  EXPECT_EQ(lib.substr(disks + 1 + 83, 6), "\x05SETUP");
  EXPECT_EQ(lib.substr(disks + 1 + 117 + 83, 5), "\x04TRI2");
  MapRecord rb = RecordAt(lib, map + 6 + 47), rc = RecordAt(lib, map + 6 + 94);
  EXPECT_EQ(rb.name, "B.BIN");
  // A record names the disk, counted from 1, on which its data begins, even if most of it lies on
  // the next.
  EXPECT_EQ(rb.disk, 1);
  EXPECT_GT(rb.dataOffset + rb.packedSize, map);  // B runs on into disk 2
  EXPECT_EQ(rc.disk, 2);
  EXPECT_GT(rc.dataOffset + rc.packedSize, fs::file_size(out / "DISK2/TRI.002"));  // C into disk 3
  // B's data: the end of disk 1's part, then the start of disk 2's file.
  const std::string lib2 = ReadFile(out / "DISK2/TRI.002");
  EXPECT_EQ(lib.substr(rb.dataOffset, map - rb.dataOffset) + lib2.substr(0, rb.packedSize - (map - rb.dataOffset)), b);

  // The program file carries no library: its script ends in a comment line
  // that takes in the module record, which holds no line terminator.
  const std::string prog = ReadFile(out / "DISK1/INSTALL");
  const size_t t = prog.size() - 48;
  // An offset of 0 stands for "no library": the runtime occupies the start of the file, so no
  // block can begin there.
  EXPECT_EQ(Le32(prog, t + 40), 0u);
  const uint32_t script = Le32(prog, t + 32);
  // Reads on past the script's own end, through the first 19 bytes of the trailer: the module
  // offset (4) and the module name (15).
  const std::string text = Unscramble(prog.substr(script + 9, t + 19 - script - 9));
  // The source has bare line feeds; the built script has CR LF. The closing ";;" opens the comment
  // line that takes in what follows.
  EXPECT_EQ(text.substr(0, text.size() - 19), "Beep\r\nEndScript\r\n;;");
  EXPECT_EQ(text.substr(text.size() - 19), Unscramble(prog.substr(t, 19)));
  // These bytes were not scrambled, so a reader that unscrambles them sees other characters. If
  // one came out as CR or 0x1A, the DOS end-of-file mark, the comment would end early and the rest
  // would be read as script.
  EXPECT_EQ(text.substr(text.size() - 19).find_first_of("\r\x1a"), std::string::npos);
  EXPECT_EQ(Le32(prog, t), 17u);  // the module right behind the stand-in runtime

  // The tool must get to the whole library from either file: the first library file directly, or
  // the program file, whose own library offset is 0.
  for (fs::path start : {out / "DISK1/TRI.001", out / "DISK1/INSTALL"}) {
    RunResult l = Pack({"list", start.string()});
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_NE(l.out.find("3 disks"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("Disk 3: label \"Program disk 3\", volume label \"TRI3\""), std::string::npos) << l.out;
    auto rows = ListedRecords(l.out);
    EXPECT_EQ(rows["C.BIN"][8], "2");
    RunResult v = Pack({"verify", start.string()});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
  }
  RunResult e = Pack({"extract", (out / "DISK1/TRI.001").string(), "-d", (dir / "x").string()});
  ASSERT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(ReadFile(dir / "x/A.BIN"), a);
  EXPECT_EQ(ReadFile(dir / "x/B.BIN"), b);
  EXPECT_EQ(ReadFile(dir / "x/C.BIN"), c);

  // All library files in one folder (a copy on a hard disk) read the same.
  fs::path flat = dir / "flat";
  fs::create_directories(flat);
  for (int d = 1; d <= 3; ++d)
    fs::copy_file(out / ("DISK" + std::to_string(d)) / ("TRI.00" + std::to_string(d)), flat / ("TRI.00" + std::to_string(d)));
  RunResult fv = Pack({"verify", (flat / "TRI.001").string()});
  EXPECT_NE(fv.out.find("DISK.ID"), std::string::npos);  // recognised by DISK.ID, and none is there
  // C ends on disk 3, so without that folder its data cannot be read in full; the message has to
  // name the disk.
  fs::remove_all(out / "DISK3");
  RunResult missing = Pack({"verify", (out / "DISK1/TRI.001").string()});
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.out.find("disk 3"), std::string::npos) << missing.out;
}

// 60000 stored bytes on disks of 12000 would need at least five of them. The build refuses because
// a single chunked read could then touch three disks, and it does so before DISK1 is made.
TEST_F(PackTest, DiskTooSmallForAChunkedReadIsRefused) {
  WriteFile(dir / "rt", "runtime");
  WriteFile(dir / "big.bin", RandomBytes(60000, 6));
  fs::path m = Manifest(R"(
[product]
name = "P"
[library]
placement = "separate"
name = "P"
capacity = 12000
[[file]]
source = "big.bin"
method = "stored"
)");
  RunResult r = Pack({"build", m.string(), "-o", (dir / "d").string(), "--runtime", (dir / "rt").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("cross two disk boundaries"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "d/DISK1"));
}

TEST_F(PackTest, MapOfMoreThan200Records) {
  // Each file's text carries its own number, so data taken from a neighbouring record would not
  // match when the first and last are read back. The names are not padded, so F10 sorts before F2.
  for (int i = 0; i < 230; ++i) WriteFile(dir / "many" / ("F" + std::to_string(i) + ".TXT"), "file " + std::to_string(i));
  fs::path m = Manifest(R"(
[product]
name = "Many"
[[file]]
source = "many/*.TXT"
groups = 7
)");
  fs::path out = dir / "MANY";
  ASSERT_EQ(Pack({"build", m.string(), "-o", out.string()}).status, 0);
  RunResult l = Pack({"list", out.string()});
  // "Records:" is the tool's own count, and the size of the parsed table is checked beside it, so
  // rows missing from the listing would show too.
  EXPECT_NE(l.out.find("Records: 230"), std::string::npos);
  EXPECT_EQ(ListedRecords(l.out).size(), 230u);
  RunResult v = Pack({"verify", out.string()});
  EXPECT_EQ(v.status, 0) << v.out;
  EXPECT_NE(v.out.find("230 records verified"), std::string::npos);
  ASSERT_EQ(Pack({"extract", out.string(), "-d", (dir / "x").string()}).status, 0);
  EXPECT_EQ(ReadFile(dir / "x/F229.TXT"), "file 229");
  EXPECT_EQ(ReadFile(dir / "x/F0.TXT"), "file 0");
}

// Each round starts again from the undamaged bytes and changes one thing, so a report can come
// from that change alone.
TEST_F(PackTest, VerifyFindsDamagedDataAndBadSignatures) {
  WriteFile(dir / "a.txt", TextBytes(30000));
  WriteFile(dir / "b.bin", RandomBytes(5000, 7));
  fs::path m = Manifest(R"(
[product]
name = "Damage"
[[file]]
source = "a.txt"
[[file]]
source = "b.bin"
method = "stored"
)");
  fs::path out = dir / "D";
  ASSERT_EQ(Pack({"build", m.string(), "-o", out.string()}).status, 0);
  const std::string good = ReadFile(out);
  const size_t t = good.size() - 48;
  const uint32_t library = Le32(good, t + 40), map = Le32(good, t + 44);
  MapRecord a = RecordAt(good, map + 6), b = RecordAt(good, map + 6 + 47);

  std::string flipped = good;
  // One bit in the middle of A.TXT's packed data. Only the record's name is looked for in the
  // report, not the kind of error; B.BIN must stay out of it, so damage in one record may not
  // spill over to the next.
  flipped[library + 6 + a.dataOffset + a.packedSize / 2] ^= 0x10;
  WriteFile(out, flipped);
  RunResult v = Pack({"verify", out.string()});
  EXPECT_NE(v.status, 0);
  ASSERT_FALSE(v.out.empty());
  EXPECT_NE(v.out.find("record 0 (A.TXT)"), std::string::npos) << v.out;
  EXPECT_EQ(v.out.find("B.BIN"), std::string::npos) << v.out;

  std::string stored = good;
  // In a stored file a changed bit leaves every size as it was and there is nothing to decode, so
  // the CRC is what gives it away.
  stored[library + 6 + b.dataOffset + 100] ^= 0x01;
  WriteFile(out, stored);
  v = Pack({"verify", out.string()});
  EXPECT_NE(v.status, 0);
  EXPECT_NE(v.out.find("record 1 (B.BIN): CRC"), std::string::npos) << v.out;

  std::string signature = good;
  // The signature is the first byte of a record, here of record 1, 47 bytes behind record 0. The
  // one line of output asserted below means that a wrong signature brings no further complaints
  // about the same record.
  signature[map + 6 + 47] = 27;
  WriteFile(out, signature);
  v = Pack({"verify", out.string()});
  EXPECT_NE(v.status, 0);
  EXPECT_NE(v.out.find("record 1 (B.BIN): signature 27, expected 26"), std::string::npos) << v.out;
  EXPECT_EQ(Lines(v.out).size(), 1u) << v.out;

  std::string module = good;
  // Trailer offset 0 leads to the module. This shows that `verify` covers the message module as
  // well as the library's records.
  module[Le32(good, t) + 102] ^= 1;  // the module's CRC
  WriteFile(out, module);
  v = Pack({"verify", out.string()});
  EXPECT_NE(v.status, 0);
  EXPECT_NE(v.out.find("2233"), std::string::npos) << v.out;
}

TEST_F(PackTest, ManifestErrorsNameTheEntryAndWriteNothing) {
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "b/a.txt", "b");
  WriteFile(dir / "long name.txt", "c");
  const std::string head = "[product]\nname = \"P\"\n";
  // `body` is added to a valid [product] table, so the entry in it is the sole cause of the
  // failure; `expect` is a piece of the single line printed. Some cases are less obvious: 1990 was
  // no leap year and has no 29 February, "DISK.ONE" is short enough but holds a dot, and group
  // numbers start at 1, so 0 is refused as 256 is.
  struct Case {
    std::string body;
    std::string expect;
  } cases[] = {
      {"[[file]]\nsource = \"a.txt\"\nname = \"TOOLONGNAME.TXT\"\n", "file 1 (a.txt): name \"TOOLONGNAME.TXT\" is not a DOS 8.3 name"},
      {"[[file]]\nsource = \"long name.txt\"\n", "file 1 (long name.txt): the file name \"long name.txt\" is not a DOS 8.3 name"},
      {"[[file]]\nsource = \"a.txt\"\ngroups = [1, 2, 3, 4]\n", "file 1 (a.txt): \"groups\" names 4 groups"},
      {"[[file]]\nsource = \"a.txt\"\nrequired = [1, 2, 3, 4]\n", "file 1 (a.txt): \"required\" names 4 groups"},
      {"[[file]]\nsource = \"a.txt\"\ngroups = [0]\n", "file 1 (a.txt): \"groups\": group 0 is outside 1 … 255"},
      {"[[file]]\nsource = \"a.txt\"\ngroups = [256]\n", "group 256 is outside 1 … 255"},
      {"[library]\ndirectories = [\"" + std::string(88, 'D') + "\"]\n", "[library] directory 1: "},
      {"[[file]]\nsource = \"a.txt\"\ndirectory = \"" + std::string(88, 'D') + "\"\n", "file 1 (a.txt): \"directory\""},
      {"[[disk]]\nlabel = \"" + std::string(83, 'L') + "\"\n", "disk 1: \"label\""},
      {"[[disk]]\nvolume = \"TWELVECHARSX\"\n", "disk 1: \"volume\""},
      {"[[disk]]\nvolume = \"DISK.ONE\"\n", "disk 1: \"volume\" \"DISK.ONE\" holds a character a volume label cannot hold"},
      {"[[file]]\nsource = \"a.txt\"\n[[file]]\nsource = \"b/a.txt\"\n", "file 2 (b/a.txt): A.TXT in directory 0 is already given by file 1 (a.txt)"},
      {"[[file]]\nsource = \"a.txt\"\nmethod = \"zip\"\n", "file 1 (a.txt): unknown method \"zip\""},
      {"[[file]]\nsource = \"missing.txt\"\n", "file 1 (missing.txt): source not found"},
      {"[[file]]\nsource = \"*.none\"\n", "file 1 (*.none): no source file matches"},
      {"[[file]]\nsource = \"a.txt\"\nmetod = \"tree\"\n", "file 1 (a.txt): unknown key \"metod\""},
      {"[[file]]\nsource = \"a.txt\"\ndate = \"1990-02-29\"\n", "file 1 (a.txt): \"date\" must be a date from 1980-01-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    fs::path m = Manifest(head + c.body);
    fs::path out = dir / "OUT";
    RunResult r = Pack({"build", m.string(), "-o", out.string()});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_FALSE(fs::exists(out));
    // Looks through the folder the output would have gone to, so that a refused build leaves no
    // half-written file under a temporary name either.
    for (const auto& e : fs::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename().string().find(".partial"), std::string::npos);
  }
  // A file too large for the 32-bit fields (sparse, so nothing is written).
  {
    std::FILE* f = std::fopen((dir / "huge.bin").c_str(), "wb");
    ASSERT_TRUE(f);
    // Seeking to 2^32 and writing one byte gives 4294967297 bytes, two more than a 32-bit field
    // can hold. fseek takes a long, so this needs a platform where long has 64 bits.
    ASSERT_EQ(std::fseek(f, 0x100000000LL, SEEK_SET), 0);
    std::fputc(0, f);
    std::fclose(f);
    fs::path m = Manifest(head + "[[file]]\nsource = \"huge.bin\"\n");
    RunResult r = Pack({"build", m.string(), "-o", (dir / "OUT").string()});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("file 1 (huge.bin): is 4294967297 bytes"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "OUT"));
  }
  // Several problems: one line each.
  fs::path m = Manifest(head + "[[file]]\nsource = \"a.txt\"\nmethod = \"x\"\n[[file]]\nsource = \"nope\"\n");
  // An unknown method in file 1 and a missing source in file 2: the build gathers the problems of
  // all entries instead of stopping at the first.
  RunResult r = Pack({"build", m.string(), "-o", (dir / "OUT").string()});
  EXPECT_EQ(Lines(r.err).size(), 2u) << r.err;
}

TEST_F(PackTest, ProgramFileWithoutLibraryOrScript) {
  fs::path m = Manifest("[product]\nname = \"Bare\"\n[messages]\nmodule = \"[ENGLISH.LRM ]\"\n");
  fs::path out = dir / "BARE";
  RunResult r = Pack({"build", m.string(), "-o", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string prog = ReadFile(out);
  const size_t t = prog.size() - 48;
  // Script and library are both left out, and both offsets are 0. `list` and `verify` must take
  // that as absent, not as a block at the start of the file.
  EXPECT_EQ(Le32(prog, t + 32), 0u);
  EXPECT_EQ(Le32(prog, t + 40), 0u);
  RunResult l = Pack({"list", out.string()});
  EXPECT_NE(l.out.find("Library: none"), std::string::npos) << l.out;
  EXPECT_EQ(Pack({"verify", out.string()}).status, 0);
}

TEST_F(PackTest, TranslatedCatalogue) {
  // The tool prints its built-in catalogue, which is edited below and handed back, so the test
  // needs no copy of the messages.
  RunResult c = Pack({"catalogue"});
  ASSERT_EQ(c.status, 0);
  std::string text = c.out;
  size_t at = text.find("language \"English\"");
  ASSERT_NE(at, std::string::npos);
  // The counts are the lengths of the text taken out: 18 for language "English", 8 for the line
  // start with 1 "Yes", 6 for that with 2 "Y". The leading "\n" in the searches keeps message 1
  // from being found inside 11 or 21.
  text.replace(at, 18, "language \"Deutsch\"");
  text.replace(text.find("\n1 \"Yes\""), 8, "\n1 \"Ja\"");
  text.replace(text.find("\n2 \"Y\""), 6, "\n2 \"J\"");
  WriteFile(dir / "deutsch.txt", text);
  fs::path m = Manifest("[product]\nname = \"P\"\n[messages]\ncatalogue = \"deutsch.txt\"\n");
  ASSERT_EQ(Pack({"build", m.string(), "-o", (dir / "DE").string()}).status, 0);
  const std::string prog = ReadFile(dir / "DE");
  // With no module name given, it is made from the language: upper case, ".LRM", filled with
  // spaces to 12 characters and put in brackets, 14 (0x0e) in all.
  EXPECT_EQ(prog.substr(prog.size() - 48 + 4, 15), "\x0e[DEUTSCH.LRM ]");
  RunResult l = Pack({"list", (dir / "DE").string()});
  EXPECT_NE(l.out.find("language \"Deutsch\", 222 messages"), std::string::npos) << l.out;

  // A language whose module name would begin with "[IML" (which the installer
  // refuses) needs a module name of its own.
  std::string iml = text;
  // "Imlish" is a letter shorter than "Deutsch", so a space behind the closing quote makes up the
  // 18 characters.
  iml.replace(iml.find("language \"Deutsch\""), 18, "language \"Imlish\" ");
  WriteFile(dir / "imlish.txt", iml);
  m = Manifest("[product]\nname = \"P\"\n[messages]\ncatalogue = \"imlish.txt\"\n");
  RunResult refused = Pack({"build", m.string(), "-o", (dir / "IM").string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("[IMLISH.LRM  ]"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir / "IM"));
  // The same catalogue passes once the manifest names the module itself, so it is the derived name
  // that was refused and not the language.
  m = Manifest("[product]\nname = \"P\"\n[messages]\ncatalogue = \"imlish.txt\"\nmodule = \"[ENGLISH.LRM ]\"\n");
  EXPECT_EQ(Pack({"build", m.string(), "-o", (dir / "IM").string()}).status, 0);

  WriteFile(dir / "broken.txt", "language \"X\"\n0 \"a\"\n");
  m = Manifest("[product]\nname = \"P\"\n[messages]\ncatalogue = \"broken.txt\"\n");
  RunResult r = Pack({"build", m.string(), "-o", (dir / "X").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("message 1 is missing"), std::string::npos) << r.err;
}

// `list` must show six records. The hidden .notes and Y.TXT, which the pattern does not match,
// stay out; X.PCX is in, since "**" also stands for no folder at all.
TEST_F(PackTest, FoldersAndDoubleStarsRecurseWithTheirDirectories) {
  WriteFile(dir / "docs/A.TXT", "a");
  WriteFile(dir / "docs/guide/B.TXT", "b");
  WriteFile(dir / "docs/guide/deep/C.TXT", "c");
  WriteFile(dir / "docs/.notes", "hidden files stay behind");
  WriteFile(dir / "img/X.PCX", "x");
  WriteFile(dir / "img/icons/Y.PCX", "y");
  WriteFile(dir / "img/icons/Y.TXT", "not a picture");
  // Random bytes do not get smaller: they are stored whatever the method.
  const std::string noise = RandomBytes(3000, 9);
  WriteFile(dir / "NOISE.BIN", noise);
  fs::path m = Manifest(R"(
[product]
name = "Tree"
[library]
directories = ["\\SHARED"]
[[file]]
source = "docs"
directory = "MANUAL"
date = 1994-05-01
[[file]]
source = "img/**/*.PCX"
directory = 1
[[file]]
source = "NOISE.BIN"
method = "tree"
)");
  const fs::path out = dir / "TREE";
  RunResult b = Pack({"build", m.string(), "-o", out.string()});
  ASSERT_EQ(b.status, 0) << b.err;
  RunResult l = Pack({"list", out.string()});
  ASSERT_EQ(l.status, 0) << l.err;
  // "\SHARED" is directory 1 from the manifest, and folders met on the way are numbered on from 2.
  // The line end in each string keeps "MANUAL" from matching the line of "MANUAL\GUIDE".
  for (const char* d : {"Directory 2: MANUAL\n", "Directory 3: MANUAL\\GUIDE\n", "Directory 4: MANUAL\\GUIDE\\DEEP\n",
                        "Directory 5: \\SHARED\\ICONS\n"})
    EXPECT_NE(l.out.find(d), std::string::npos) << d << l.out;
  auto rows = ListedRecords(l.out);
  ASSERT_EQ(rows.size(), 6u) << l.out;
  EXPECT_EQ(rows["A.TXT"][7], "2");
  EXPECT_EQ(rows["C.TXT"][7], "4");
  EXPECT_EQ(rows["X.PCX"][7], "1");
  EXPECT_EQ(rows["Y.PCX"][7], "5");
  // A date alone is that day at midnight.
  EXPECT_EQ(rows["B.TXT"][9], "1994-05-01");
  EXPECT_EQ(rows["B.TXT"][10], "00:00:00");
  EXPECT_EQ(rows["NOISE.BIN"][3], "stored");
  // The packed size equals the source's 3000 bytes, so the fallback to stored adds nothing to the
  // data.
  EXPECT_EQ(rows["NOISE.BIN"][2], "3000");

  ASSERT_EQ(Pack({"extract", out.string(), "-d", (dir / "x").string()}).status, 0);
  EXPECT_EQ(ReadFile(dir / "x/MANUAL/GUIDE/DEEP/C.TXT"), "c");
  EXPECT_EQ(ReadFile(dir / "x/SHARED/ICONS/Y.PCX"), "y");
  EXPECT_EQ(ReadFile(dir / "x/NOISE.BIN"), noise);
  EXPECT_FALSE(fs::exists(dir / "x/SHARED/ICONS/Y.TXT"));
}

TEST_F(PackTest, PlainFilesVolumeLabelsAndDiskLabelWarnings) {
  WriteFile(dir / "rt", "runtime");
  WriteFile(dir / "README.TXT", "Read me first.\nSecond line.\r\nThird\n");
  // Holds a bare line feed between two control bytes. The [[plain]] entry for it lacks text =
  // true, so a conversion to CR LF would show as a fourth byte.
  WriteFile(dir / "notes/NOTE.TXT", std::string("\x01\n\x02", 3));
  WriteFile(dir / "f/A.BIN", RandomBytes(30000, 11));
  // Set back two days, so that a copy carrying the time of the build cannot pass for one that kept
  // its source's time.
  fs::last_write_time(dir / "README.TXT", fs::last_write_time(dir / "README.TXT") - std::chrono::hours(48));
  fs::path m = Manifest(R"(
[product]
name = "Plain"
[library]
placement = "separate"
name = "PLAIN"
capacity = 100000
[[disk]]
label = "Program disk"
volume = "PLAIN1"
[[disk]]
label = "Disk 2"
[[disk]]
label = "the Extras"
volume = "PLAIN3"
[[file]]
source = "f/A.BIN"
[[plain]]
source = "README.TXT"
text = true
[[plain]]
source = "notes/*.TXT"
disk = 3
)");
  // The 30000 bytes of A.BIN fit on disk 1; DISK2 and DISK3 come from the [[disk]] entries and the
  // plain file placed on disk 3.
  const fs::path out = dir / "disks";
  RunResult r = Pack({"build", m.string(), "-o", out.string(), "--runtime", (dir / "rt").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Bare line feeds become CR LF, while the line that already had CR LF does not get a second CR.
  EXPECT_EQ(ReadFile(out / "DISK1/README.TXT"), "Read me first.\r\nSecond line.\r\nThird\r\n");
  EXPECT_EQ(fs::last_write_time(out / "DISK1/README.TXT"), fs::last_write_time(dir / "README.TXT"));
  EXPECT_EQ(ReadFile(out / "DISK3/NOTE.TXT"), std::string("\x01\n\x02", 3));  // as it is
  EXPECT_EQ(ReadFile(out / "DISK1/VOLUME.LBL"), "PLAIN1\n");
  // Disk 2 has no volume label and the manifest has no volume template, so there is nothing to
  // write.
  EXPECT_FALSE(fs::exists(out / "DISK2/VOLUME.LBL"));
  EXPECT_EQ(ReadFile(out / "DISK3/VOLUME.LBL"), "PLAIN3\n");
  // "Please insert the Program disk disk …" and "… the the Extras …" read badly.
  const auto warnings = Lines(r.err);
  // The build succeeds and still writes to stderr: warnings do not change the status. "Disk 2"
  // reads well in the prompt and gets none.
  ASSERT_EQ(warnings.size(), 2u) << r.err;
  EXPECT_NE(warnings[0].find("warning: disk 1: the label \"Program disk\" reads badly in the disk prompt: "
                             "\"Please insert the Program disk disk into drive A.\""),
            std::string::npos)
      << r.err;
  EXPECT_NE(warnings[1].find("disk 3: the label \"the Extras\""), std::string::npos) << r.err;

  // In the program file's folder, beside it.
  fs::path single = Manifest("[product]\nname = \"P\"\n[[plain]]\nsource = \"README.TXT\"\nname = \"LIESMICH.TXT\"\n");
  fs::create_directories(dir / "one");
  ASSERT_EQ(Pack({"build", single.string(), "-o", (dir / "one/SETUP").string()}).status, 0);
  EXPECT_EQ(ReadFile(dir / "one/LIESMICH.TXT"), ReadFile(dir / "README.TXT"));
}

TEST_F(PackTest, BadOutputsAndPlainFileProblems) {
  WriteFile(dir / "README.TXT", "r");
  // A.TXT is a good DOS name; it is the space in its folder's name that the first case is refused
  // for. The arrow in the message leads from the manifest's source to the file found through it.
  WriteFile(dir / "src/bad name/A.TXT", "a");
  const std::string head = "[product]\nname = \"P\"\n";
  struct Case {
    std::string body;
    std::string expect;
  } cases[] = {
      {"[[file]]\nsource = \"src\"\n", "file 1 (src → src/bad name/A.TXT): the folder name \"bad name\" is not a DOS 8.3 name"},
      {"[[plain]]\nsource = \"README.TXT\"\nname = \"DISK.ID\"\n", "plain 1 (README.TXT): DISK.ID is the name of a file the build writes on disk 1"},
      {"[[plain]]\nsource = \"README.TXT\"\n[[plain]]\nsource = \"*.TXT\"\n", "plain 2 (*.TXT → README.TXT): README.TXT is already on disk 1"},
      {"[[plain]]\nsource = \"README.TXT\"\ndisk = 2\n", "plain 1 (README.TXT): \"disk\" needs placement = \"separate\""},
      {"[[plain]]\nsource = \"src\"\n", "plain files lie in a disk's root folder; this one is in \"bad name\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    RunResult r = Pack({"build", Manifest(head + c.body).string(), "-o", (dir / "OUT").string()});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "OUT"));
  }
  // An output in a folder that is not there is refused, for both placements.
  const fs::path m = Manifest(head);
  RunResult r = Pack({"build", m.string(), "-o", (dir / "missing/SETUP").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("the folder " + (dir / "missing").string() + " does not exist"), std::string::npos) << r.err;
  // Overwrites the manifest that `m` points to, which is harmless because the build using `m` has
  // already run.
  const fs::path sep = Manifest(head + "[library]\nplacement = \"separate\"\nname = \"P\"\ncapacity = 100000000\n");
  EXPECT_NE(Pack({"build", sep.string(), "-o", (dir / "missing/disks").string()}).status, 0);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // A plain file would be written over its own source.
  r = Pack({"build", Manifest(head + "[[plain]]\nsource = \"README.TXT\"\ntext = true\n").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("over its own source"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "README.TXT"), "r");
}

TEST_F(PackTest, TheReadmeExampleManifestBuilds) {
  // The manifest block of README.md, with a file for every path it names.
  const std::string readme = ReadFile(TARVENIX_README);
  const std::string fence = "```toml example=readme-manifest build-only\n";
  // Looking for the fence together with "[product]" picks the block that starts with that table.
  // The end is searched from behind the opening fence, which itself begins with the same three
  // backquotes.
  const size_t start = readme.find(fence + "[product]");
  ASSERT_NE(start, std::string::npos);
  const size_t end = readme.find("```\n", start + fence.size());
  ASSERT_NE(end, std::string::npos);
  const std::string toml = readme.substr(start + fence.size(), end - start - fence.size());
  const fs::path m = Manifest(toml);
  for (const std::string& line : Lines(toml)) {
    std::istringstream in(line);
    std::string key, eq, value;
    // Only lines of the form key = "value" name a path; table headers, numbers, lists and blank
    // lines are passed over. Reading by words cuts a value at its first space, so this relies on
    // the example's paths having none.
    if (!(in >> key >> eq >> value) || eq != "=" || value.size() < 2 || value.front() != '"') continue;
    std::string path = value.substr(1, value.find('"', 1) - 1);
    if (key == "catalogue") {
      ASSERT_EQ(Pack({"catalogue", "-o", (dir / path).string()}).status, 0);
    } else if (key == "file") {
      WriteFile(dir / path, "EndScript\r\n");
    } else if (key == "source" && path.ends_with("/")) {
      // A source ending in "/" is a folder. The file in PRINT gives it a subfolder, which is what
      // the check for "DOCS\PRINT" below looks for.
      WriteFile(dir / path / "A.TXT", "a");
      WriteFile(dir / path / "PRINT/B.TXT", "b");
    } else if (key == "source") {
      for (auto [what, with] : {std::pair{"**", "SUB"}, {"*", "X"}, {"?", "1"}})
        for (size_t at; (at = path.find(what)) != std::string::npos;) path.replace(at, std::string(what).size(), with);
      WriteFile(dir / path, path);
    }
  }
  WriteFile(dir / "rt", "runtime");
  // Unlike DISK1 and its fellows, the folder given with -o is made beforehand; a separate build
  // accepts one that is already there.
  fs::create_directories(dir / "out");
  const RunResult r = Pack({"build", m.string(), "-o", (dir / "out").string(), "--runtime", (dir / "rt").string()});
  ASSERT_EQ(r.status, 0) << r.err << toml;
  EXPECT_EQ(r.err, "");  // and no warning about its labels
  EXPECT_TRUE(fs::exists(dir / "out/DISK1/README.TXT"));
  EXPECT_EQ(ReadFile(dir / "out/DISK1/VOLUME.LBL"), "EXAMPLE1\n");
  const RunResult l = Pack({"list", (dir / "out/DISK1/EXAMPLE.001").string()});
  EXPECT_NE(l.out.find("Directory 5: DOCS\\PRINT"), std::string::npos) << l.out;
  EXPECT_EQ(Pack({"verify", (dir / "out/DISK1/EXAMPLE.001").string()}).status, 0);
}
