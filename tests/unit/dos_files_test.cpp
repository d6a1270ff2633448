// Files through DOS handles: reading and writing, attributes and dates as
// the host keeps them, and DOS text mode.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <utime.h>

#include "platform/dos_internal.h"
#include "unit/dos_fixture.h"

namespace tvx::test {
namespace {

// getxattr adds no closing zero, so the text is built from the returned length. A zero that was
// stored would stay part of it. A missing attribute gives an empty text, as does any other
// failure.
std::string StoredAttributes(const fs::path& p) {
  char buf[32];
  ssize_t n = getxattr(p.c_str(), "user.DOSATTRIB", buf, sizeof buf);
  return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

// The file must exist. Only the nine permission bits are kept, so results compare directly with
// values such as 0644.
mode_t Mode(const fs::path& p) {
  struct stat st;
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// DOS packs a date as years since 1980 in seven bits, the month in four and the day in five.
// Date(1994, 5, 17) is 14 * 512 + 5 * 32 + 17 = 7345. The last year that fits is 2107.
uint16_t Date(int y, int m, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d); }
// Seconds are kept in steps of two, so an odd second is rounded down. Time(13, 45, 30) is 13 *
// 2048 + 45 * 32 + 15 = 28079.
uint16_t Time(int h, int m, int s) { return static_cast<uint16_t>((h << 11) | (m << 5) | (s / 2)); }

TEST_F(DosTest, HandlesReadWriteSeekAndTruncate) {
  int h;
  ASSERT_EQ(dos::Create("C:\\DATA.BIN", 0, h), dos::kOk);
  // DOS gives the numbers 0 to 4 to the standard devices, so files start at 5.
  EXPECT_GE(h, 5);
  uint32_t n, pos;
  EXPECT_EQ(dos::Write(h, "hello world", 11, n), dos::kOk);
  EXPECT_EQ(n, 11u);
  // The position now lies between "hello" and " world", which is where the write of zero bytes
  // cuts.
  EXPECT_EQ(dos::Seek(h, 5, dos::Whence::Begin, pos), dos::kOk);
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(dos::Write(h, nullptr, 0, n), dos::kOk);  // count 0 cuts the file here
  uint32_t size;
  EXPECT_EQ(dos::FileSize(h, size), dos::kOk);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(dos::Seek(h, -2, dos::Whence::End, pos), dos::kOk);
  EXPECT_EQ(pos, 3u);
  char buf[8] = {};
  // Eight bytes are asked for and two are left. A short read at the end of the file is a success,
  // and the count tells how much arrived.
  EXPECT_EQ(dos::Read(h, buf, 8, n), dos::kOk);
  EXPECT_EQ(std::string(buf, n), "lo");
  // The read left the position at 5, so going back 10 would end before the start of the file,
  // which is refused.
  EXPECT_EQ(dos::Seek(h, -10, dos::Whence::Current, pos), dos::kInvalidFunction);
  EXPECT_EQ(dos::Close(h), dos::kOk);
  EXPECT_EQ(dos::Close(h), dos::kInvalidHandle);
  EXPECT_EQ(dos::Read(h, buf, 1, n), dos::kInvalidHandle);
  EXPECT_EQ(ReadFile(C("DATA.BIN")), "hello");

  ASSERT_EQ(dos::Open("C:\\DATA.BIN", dos::Access::Read, h), dos::kOk);
  // The access given when opening binds the handle, although the host file itself may be written.
  EXPECT_EQ(dos::Write(h, "x", 1, n), dos::kAccessDenied);
  dos::Close(h);
  ASSERT_EQ(dos::Open("C:\\DATA.BIN", dos::Access::Write, h), dos::kOk);
  EXPECT_EQ(dos::Read(h, buf, 1, n), dos::kAccessDenied);
  dos::Close(h);

  // CreateNew refuses a name that exists, while Create opens such a file and empties it.
  EXPECT_EQ(dos::CreateNew("C:\\DATA.BIN", 0, h), dos::kFileExists);
  EXPECT_EQ(dos::CreateNew("C:\\FRESH.BIN", 0, h), dos::kOk);
  dos::Close(h);
  fs::create_directories(C("ADIR"));
  EXPECT_EQ(dos::Open("C:\\ADIR", dos::Access::Read, h), dos::kAccessDenied);
  EXPECT_EQ(dos::Create("C:\\ADIR", 0, h), dos::kAccessDenied);
}

TEST_F(DosTest, AttributesRoundTrip) {
  struct Case {
    uint8_t set;
    uint8_t read;        // what comes back
    const char* stored;  // user.DOSATTRIB afterwards
    // The read-only bit of a file is not stored as text. It is the missing owner write bit of the
    // host mode.
    bool ownerWrite;
  };
  // In the last row 0x27 is split: the text holds 0x26, the owner write bit is taken away for the
  // remaining 0x01, and reading joins the two again. A set value of 0x00 is stored as "0x0",
  // because a file without any text would read back as archive.
  const Case cases[] = {
      {0x00, 0x00, "0x0", true},  {0x20, 0x20, "0x20", true}, {0x01, 0x01, "0x0", false},
      {0x02, 0x02, "0x2", true},  {0x04, 0x04, "0x4", true},  {0x22, 0x22, "0x22", true},
      {0x27, 0x27, "0x26", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.set));
    WriteFile(C("F.TXT"), "x");
    chmod(C("F.TXT").c_str(), 0644);
    EXPECT_EQ(dos::SetAttributes("C:\\F.TXT", c.set), dos::kOk);
    // No row expects 0xFF, so a call that leaves the variable untouched is noticed.
    uint8_t got = 0xFF;
    EXPECT_EQ(dos::GetAttributes("C:\\F.TXT", got), dos::kOk);
    EXPECT_EQ(got, c.read);
    EXPECT_EQ(StoredAttributes(C("F.TXT")), c.stored);
    EXPECT_EQ((Mode(C("F.TXT")) & S_IWUSR) != 0, c.ownerWrite);
    dos::SetAttributes("C:\\F.TXT", 0x20);
    // The mode and the stored text go with the file, so the next row does not inherit them.
    fs::remove(C("F.TXT"));
  }
  // A file without stored attributes is archive only; read-only is the owner write bit.
  WriteFile(C("PLAIN.TXT"), "x");
  uint8_t a;
  EXPECT_EQ(dos::GetAttributes("C:\\PLAIN.TXT", a), dos::kOk);
  EXPECT_EQ(a, dos::kAttrArchive);
  chmod(C("PLAIN.TXT").c_str(), 0444);
  EXPECT_EQ(dos::GetAttributes("C:\\PLAIN.TXT", a), dos::kOk);
  EXPECT_EQ(a, dos::kAttrArchive | dos::kAttrReadOnly);
  int h;
  EXPECT_EQ(dos::Open("C:\\PLAIN.TXT", dos::Access::ReadWrite, h), dos::kAccessDenied);
  EXPECT_EQ(dos::Create("C:\\PLAIN.TXT", 0, h), dos::kAccessDenied);
  // A text file is rewritten whole, by a replacement: it stays read-only.
  EXPECT_EQ(dos::WriteTextFile("C:\\PLAIN.TXT", "y"), dos::kOk);
  EXPECT_EQ(ReadFile(C("PLAIN.TXT")), "y");
  EXPECT_EQ(Mode(C("PLAIN.TXT")), 0444u);
  EXPECT_EQ(dos::SetAttributes("C:\\PLAIN.TXT", 0), dos::kOk);
  // Only the owner gets the write bit back. Group and others stay at 4.
  EXPECT_EQ(Mode(C("PLAIN.TXT")), 0644u);
  // Text written by other DOS layers, with a closing zero byte.
  setxattr(C("PLAIN.TXT").c_str(), "user.DOSATTRIB", "0x23", 5, 0);
  EXPECT_EQ(dos::GetAttributes("C:\\PLAIN.TXT", a), dos::kOk);
  // The stored 0x23 contains the read-only bit, but the mode is 0644, so that bit is dropped and
  // 0x22 is left.
  EXPECT_EQ(a, 0x22);  // read-only comes from the mode only

  // Directories: the read-only bit never touches host permissions.
  fs::create_directories(C("DIR"));
  chmod(C("DIR").c_str(), 0755);
  EXPECT_EQ(dos::GetAttributes("C:\\DIR", a), dos::kOk);
  EXPECT_EQ(a, dos::kAttrDirectory);
  // 0x13 is directory, hidden and read-only. For a directory the read-only bit does go into the
  // stored text, as the mode is not used for it.
  EXPECT_EQ(dos::SetAttributes("C:\\DIR", 0x13), dos::kOk);
  EXPECT_EQ(dos::GetAttributes("C:\\DIR", a), dos::kOk);
  EXPECT_EQ(a, 0x13);
  EXPECT_EQ(Mode(C("DIR")), 0755u);
  EXPECT_EQ(StoredAttributes(C("DIR")), "0x13");
  EXPECT_EQ(dos::GetAttributes("C:\\", a), dos::kOk);
  EXPECT_EQ(a, dos::kAttrDirectory);

  // The volume and directory bits cannot be given to a file. The directory above accepted 0x10
  // because it is one.
  EXPECT_EQ(dos::SetAttributes("C:\\PLAIN.TXT", dos::kAttrVolume), dos::kAccessDenied);
  EXPECT_EQ(dos::SetAttributes("C:\\PLAIN.TXT", dos::kAttrDirectory), dos::kAccessDenied);
  EXPECT_EQ(dos::SetAttributes("C:\\NONE", 0), dos::kFileNotFound);
}

TEST_F(DosTest, CreatedAttributesAndReadOnlyLast) {
  int h;
  ASSERT_EQ(dos::Create("C:\\SYS.BIN", dos::kAttrReadOnly | dos::kAttrHidden, h), dos::kOk);
  uint32_t n;
  EXPECT_EQ(dos::Write(h, "abc", 3, n), dos::kOk);  // still writable through this handle
  EXPECT_EQ(n, 3u);
  // The host stamps every write with the current time, so the date given here has to be put back
  // after the write that follows. The search below checks that it was.
  ASSERT_EQ(dos::SetFileDateTime(h, Date(1994, 5, 17), Time(13, 45, 30)), dos::kOk);
  EXPECT_EQ(dos::Write(h, "def", 3, n), dos::kOk);  // written after the date was given
  EXPECT_EQ(dos::Close(h), dos::kOk);
  EXPECT_EQ(ReadFile(C("SYS.BIN")), "abcdef");
  uint8_t a;
  EXPECT_EQ(dos::GetAttributes("C:\\SYS.BIN", a), dos::kOk);
  // The archive bit was not passed to Create, yet a file that is new and written has it.
  EXPECT_EQ(a, dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrArchive);
  dos::FindData f;
  // The mask has to include hidden, or the search would pass over this file.
  ASSERT_EQ(dos::FindFirst("C:\\SYS.BIN", 0x27, f), dos::kOk);
  EXPECT_EQ(f.date, Date(1994, 5, 17));
  EXPECT_EQ(f.time, Time(13, 45, 30));
  EXPECT_EQ(f.size, 6u);

  // A written file gets its archive bit back.
  WriteFile(C("ARC.TXT"), "x");
  // The archive bit is cleared first, so that finding it afterwards can only be the work of the
  // write.
  dos::SetAttributes("C:\\ARC.TXT", 0);
  ASSERT_EQ(dos::Open("C:\\ARC.TXT", dos::Access::Write, h), dos::kOk);
  dos::Write(h, "y", 1, n);
  dos::Close(h);
  EXPECT_EQ(dos::GetAttributes("C:\\ARC.TXT", a), dos::kOk);
  EXPECT_EQ(a, dos::kAttrArchive);
}

TEST_F(DosTest, DatesRoundTripAndClamp) {
  struct Case {
    uint16_t date, time;
  };
  // The rows hold the first and the last DOS date, a leap day, and the moment at which a signed
  // 32-bit count of seconds overflows in UTC. All seconds are even, so they come back unchanged.
  const Case cases[] = {
      {Date(1980, 1, 1), Time(0, 0, 0)},   {Date(1994, 5, 17), Time(13, 45, 30)},
      {Date(2000, 2, 29), Time(23, 59, 58)}, {Date(2107, 12, 31), Time(23, 59, 58)},
      {Date(2038, 1, 19), Time(3, 14, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    int h;
    ASSERT_EQ(dos::Create("C:\\D.TXT", 0, h), dos::kOk);
    ASSERT_EQ(dos::SetFileDateTime(h, c.date, c.time), dos::kOk);
    uint16_t d, t;
    EXPECT_EQ(dos::GetFileDateTime(h, d, t), dos::kOk);
    EXPECT_EQ(d, c.date);
    EXPECT_EQ(t, c.time);
    dos::Close(h);
    ASSERT_EQ(dos::Open("C:\\D.TXT", dos::Access::Read, h), dos::kOk);
    // The date is read again through a new handle, so it must be in the host file and not only in
    // the state of the first handle.
    EXPECT_EQ(dos::GetFileDateTime(h, d, t), dos::kOk);
    dos::Close(h);
    EXPECT_EQ(d, c.date);
    EXPECT_EQ(t, c.time);
  }
  // Host times outside the DOS range, and odd seconds.
  struct HostCase {
    int year, month, day, hour, minute, second;
    uint16_t date, time;
  };
  // Times before 1980 give the first DOS moment and times after 2107 the last one. They are not
  // wrapped into the seven bits of the year.
  const HostCase hostCases[] = {
      {1975, 6, 1, 12, 0, 0, Date(1980, 1, 1), Time(0, 0, 0)},
      {2150, 6, 1, 12, 0, 0, Date(2107, 12, 31), Time(23, 59, 58)},
      {1999, 12, 31, 23, 59, 59, Date(1999, 12, 31), Time(23, 59, 58)},
  };
  for (const HostCase& c : hostCases) {
    SCOPED_TRACE(c.year);
    WriteFile(C("H.TXT"), "x");
    struct tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    // With -1 mktime finds out itself whether daylight saving applies, so the fields are taken as
    // local clock time.
    tm.tm_isdst = -1;
    struct utimbuf ut{mktime(&tm), mktime(&tm)};
    ASSERT_EQ(utime(C("H.TXT").c_str(), &ut), 0);
    dos::FindData f;
    ASSERT_EQ(dos::FindFirst("C:\\H.TXT", 0, f), dos::kOk);
    EXPECT_EQ(f.date, c.date);
    EXPECT_EQ(f.time, c.time);
  }
}

TEST_F(DosTest, TextModeTurnsLineEnds) {
  EXPECT_EQ(dos::WriteTextFile("C:\\AUTOEXEC.BAT", "@ECHO OFF\nPATH C:\\DOS\n"), dos::kOk);
  EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), "@ECHO OFF\r\nPATH C:\\DOS\r\n");
  struct Case {
    const char* host;
    const char* text;
  };
  // Only the pair CR LF turns into a line end, so a CR that stands alone stays in the text. Byte
  // 0x1A ends the text, and what follows is not read. The literal before "after" is split because
  // the hex escape would otherwise take the letters a and f as further digits.
  const Case cases[] = {
      {"A\r\nB\r\n", "A\nB\n"},
      {"A\nB", "A\nB"},
      {"A\r\r\nB\rC", "A\r\nB\rC"},
      {"A\r\n\x1A" "after", "A\n"},
      {"\x1A", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    WriteFile(C("T.TXT"), c.host);
    std::string text;
    EXPECT_EQ(dos::ReadTextFile("C:\\T.TXT", text), dos::kOk);
    EXPECT_EQ(text, c.text);
  }
  // Rewriting keeps the host name and the attributes, and cuts the old length.
  WriteFile(C("Config.Sys"), "FILES=20\r\nBUFFERS=30\r\n");
  setxattr(C("Config.Sys").c_str(), "user.DOSATTRIB", "0x22", 4, 0);
  EXPECT_EQ(dos::WriteTextFile("C:\\CONFIG.SYS", "FILES=40\n"), dos::kOk);
  EXPECT_EQ(ReadFile(C("Config.Sys")), "FILES=40\r\n");
  // The attributes must outlast the rewriting. A new file put in place of the old one would not
  // have them by itself.
  EXPECT_EQ(StoredAttributes(C("Config.Sys")), "0x22");
  std::string text;
  EXPECT_EQ(dos::ReadTextFile("C:\\NONE.TXT", text), dos::kFileNotFound);
  // A missing directory is told apart from a missing file, and writing does not create it.
  EXPECT_EQ(dos::WriteTextFile("C:\\NODIR\\X.TXT", "x"), dos::kPathNotFound);
}

}  // namespace
}  // namespace tvx::test
