// Directory search over host directories: DOS names and aliases, patterns,
// attribute masks, dot entries and the volume label.

#include <sys/stat.h>
#include <sys/xattr.h>

#include <set>

#include "platform/clock.h"
#include "platform/dos_internal.h"
#include "unit/dos_fixture.h"

namespace tvx::test {
namespace {

// Every match of a search as "NAME attr".
std::vector<std::string> FindAll(const std::string& pattern, uint8_t mask, dos::Error* first = nullptr) {
  std::vector<std::string> out;
  dos::FindData f;
  dos::Error e = dos::FindFirst(pattern, mask, f);
  // The caller gets the result of FindFirst here, because the loop below overwrites the variable
  // as it goes on.
  if (first) *first = e;
  while (e == dos::kOk) {
    char attr[8];
    std::snprintf(attr, sizeof attr, " %02X", f.attr);
    out.push_back(f.name + attr);
    e = dos::FindNext(f);
  }
  // A search that found something has to end with kNoMoreFiles. Any other code is accepted only
  // when the list is empty, that is, when FindFirst itself failed.
  EXPECT_TRUE(e == dos::kNoMoreFiles || out.empty()) << e;
  return out;
}

using Names = std::vector<std::string>;

class FindTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    // Each file holds its own host name as content, so reading through an alias tells which host
    // file was reached. README.TXT and readme.txt must be two files, so the host file system has
    // to tell case apart.
    for (const char* name : {"README.TXT", "readme.txt", "Long File Name.txt", "Long File Name 2.txt", "a+b.txt",
                             ".profile", "MiXeD.Doc", "HIDDEN.SYS", "noext", "Setup.exe"})
      WriteFile(C(name), name);
    fs::create_directories(C("SubDir/deeper"));
    WriteFile(C("SubDir/inner.txt"), "i");
    // 0x26 is archive, system and hidden together, so this file shows up only under masks that ask
    // for both hidden and system.
    setxattr(C("HIDDEN.SYS").c_str(), "user.DOSATTRIB", "0x26", 4, 0);
    Map("C=" + C().string() + ",label=Vol_One");
  }
};

TEST_F(FindTest, ListsDosNamesAndStableAliases) {
  // The entries come sorted by DOS name and not by host name. A dot sorts before '~', which puts
  // README.TXT ahead of README~1.TXT.
  const Names all = {"A_B~1.TXT 20",    "HIDDEN.SYS 26",   "LONGFI~1.TXT 20", "LONGFI~2.TXT 20", "MIXED.DOC 20",
                     "NOEXT 20",        "PROFIL~1 20",     "README.TXT 20",   "README~1.TXT 20", "SETUP.EXE 20",
                     "SUBDIR 10"};
  EXPECT_EQ(FindAll("C:\\*.*", 0x16), all);
  // The same names in a fresh run, and each alias opens its host file.
  Map("C=" + C().string());
  // Without this, the second listing could be answered from remembered names and would not show
  // that the aliases are worked out the same way again.
  dos::ForgetDirectoryListings();
  EXPECT_EQ(FindAll("C:\\*.*", 0x16), all);
  EXPECT_EQ(Get("C:\\LONGFI~1.TXT"), "Long File Name 2.txt");  // byte order: " 2" sorts before "."
  EXPECT_EQ(Get("C:\\LONGFI~2.TXT"), "Long File Name.txt");
  EXPECT_EQ(Get("C:\\README.TXT"), "README.TXT");
  EXPECT_EQ(Get("C:\\README~1.TXT"), "readme.txt");
  EXPECT_EQ(Get("C:\\PROFIL~1"), ".profile");
  EXPECT_EQ(Get("C:\\A_B~1.TXT"), "a+b.txt");
  // A long host name written in full reaches it too.
  EXPECT_EQ(Get("C:\\long file name.txt"), "Long File Name.txt");
  // Aliases make "file exists" and "directory is empty" true to the host.
  int h;
  // The long host file already owns this alias, so the name is taken although no host file is
  // spelled like that.
  EXPECT_EQ(dos::CreateNew("C:\\LONGFI~1.TXT", 0, h), dos::kFileExists);
}

TEST_F(FindTest, PatternsAndMasks) {
  struct Case {
    const char* pattern;
    uint8_t mask;
    Names names;
  };
  // The mask adds hidden (0x02), system (0x04) and directories (0x10) to the ordinary files.
  // Exactly 0x08 gives the label alone, while 0x0E puts the label first and then lists files,
  // without SUBDIR because 0x10 is missing. A name too long for 8.3 is not cut to fit: it finds an
  // entry only when it is the full host name.
  const Case cases[] = {
      {"C:\\*.TXT", 0, {"A_B~1.TXT 20", "LONGFI~1.TXT 20", "LONGFI~2.TXT 20", "README.TXT 20", "README~1.TXT 20"}},
      {"C:\\readme.*", 0, {"README.TXT 20"}},
      {"C:\\?EADME.TXT", 0, {"README.TXT 20"}},
      {"C:\\README?.TXT", 0, {"README.TXT 20"}},  // '?' also matches the blank padding
      {"C:\\*", 0x10, {"NOEXT 20", "PROFIL~1 20", "SUBDIR 10"}},  // no extension
      {"C:\\*.", 0, {"NOEXT 20", "PROFIL~1 20"}},
      {"C:\\S*.*", 0, {"SETUP.EXE 20"}},
      {"C:\\S*.*", 0x10, {"SETUP.EXE 20", "SUBDIR 10"}},
      {"C:\\H*.*", 0, {}},                          // hidden and system need the mask
      {"C:\\H*.*", 0x02, {}},
      {"C:\\H*.*", 0x06, {"HIDDEN.SYS 26"}},
      {"C:\\*.*", 0x08, {"VOL_ONE 08"}},            // the label alone
      {"C:\\*.*", 0x0E, {"VOL_ONE 08", "A_B~1.TXT 20", "HIDDEN.SYS 26", "LONGFI~1.TXT 20", "LONGFI~2.TXT 20",
                         "MIXED.DOC 20", "NOEXT 20", "PROFIL~1 20", "README.TXT 20", "README~1.TXT 20",
                         "SETUP.EXE 20"}},
      {"C:\\V*", 0x08, {"VOL_ONE 08"}},
      {"C:\\X*", 0x08, {}},
      {"C:\\SUBDIR\\*.*", 0x10, {". 10", ".. 10", "DEEPER 10", "INNER.TXT 20"}},
      {"C:\\SUBDIR\\*.*", 0x08, {}},                // no label below the root
      {"C:\\SUBDIR\\*.*", 0, {"INNER.TXT 20"}},
      {"C:\\SUBDIR\\..\\SUBDIR\\I*.T?T", 0, {"INNER.TXT 20"}},
      {"C:\\SETUP.EXE", 0, {"SETUP.EXE 20"}},       // no wildcards: that one entry
      {"C:\\SUBDIR", 0, {}},
      {"C:\\SUBDIR", 0x10, {"SUBDIR 10"}},
      {"C:\\LONGFILENAME.TXT", 0, {}},
      {"C:\\Long File Name.txt", 0, {"LONGFI~2.TXT 20"}},
      {"C:\\VERYLONGNAME.TXTX", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + std::string(" mask ") + std::to_string(c.mask));
    EXPECT_EQ(FindAll(c.pattern, c.mask), c.names);
  }
  // Relative patterns use the current directory.
  ASSERT_EQ(dos::ChangeDirectory("C:\\SUBDIR"), dos::kOk);
  // Both forms start from \SUBDIR, one through the current drive and one through the directory
  // that C remembers.
  EXPECT_EQ(FindAll("*.TXT", 0), Names{"INNER.TXT 20"});
  EXPECT_EQ(FindAll("C:*.TXT", 0), Names{"INNER.TXT 20"});
}

TEST_F(FindTest, ErrorsAndEntryDetails) {
  dos::Error e;
  // The directory exists but nothing matches, which is kFileNotFound. A missing directory, or a
  // file used as one, gives kPathNotFound instead.
  EXPECT_TRUE(FindAll("C:\\*.ZZZ", 0x37, &e).empty());
  EXPECT_EQ(e, dos::kFileNotFound);
  FindAll("C:\\NODIR\\*.*", 0x37, &e);
  EXPECT_EQ(e, dos::kPathNotFound);
  FindAll("C:\\SETUP.EXE\\*.*", 0x37, &e);
  EXPECT_EQ(e, dos::kPathNotFound);
  FindAll("Q:\\*.*", 0x37, &e);
  EXPECT_EQ(e, dos::kInvalidDrive);
  dos::FindData none;
  // Search data that no FindFirst has filled behaves like a search that has ended.
  EXPECT_EQ(dos::FindNext(none), dos::kNoMoreFiles);

  dos::FindData f;
  ASSERT_EQ(dos::FindFirst("C:\\SETUP.EXE", 0, f), dos::kOk);
  // The content is the file's own name, and "Setup.exe" has nine characters.
  EXPECT_EQ(f.size, 9u);
  uint16_t date, time;
  struct stat st;
  ASSERT_EQ(stat(C("Setup.exe").c_str(), &st), 0);
  // The expected values come from the host's own time of the file, since it was written at a
  // moment the test cannot know beforehand.
  const base::DosStamp stamp = clock::DosStampOfHostTime(st.st_mtim.tv_sec);
  date = stamp.date;
  time = stamp.time;
  EXPECT_EQ(f.date, date);
  EXPECT_EQ(f.time, time);
  EXPECT_EQ(dos::FindNext(f), dos::kNoMoreFiles);
  // Asking again after the end gives the same answer and does not start the search over.
  EXPECT_EQ(dos::FindNext(f), dos::kNoMoreFiles);
}

TEST_F(FindTest, ChangesDuringASearchAreSafe) {
  dos::FindData f;
  ASSERT_EQ(dos::FindFirst("C:\\*.*", 0, f), dos::kOk);
  EXPECT_EQ(f.name, "A_B~1.TXT");
  // Delete entries ahead and behind, add one ahead, while searching.
  ASSERT_EQ(dos::Delete("C:\\A_B~1.TXT"), dos::kOk);
  // This entry still lies ahead of the search. It must not be reported, and the other long name
  // must keep the number 2 instead of moving up to LONGFI~1.
  ASSERT_EQ(dos::Delete("C:\\LONGFI~1.TXT"), dos::kOk);
  ASSERT_EQ(Put("C:\\ZZ.TXT", "z"), dos::kOk);
  std::vector<std::string> rest;
  while (dos::FindNext(f) == dos::kOk) rest.push_back(f.name);
  // ZZ.TXT was made after the search began and is still found. HIDDEN.SYS and SUBDIR are absent
  // because the mask is 0.
  EXPECT_EQ(rest, (Names{"LONGFI~2.TXT", "MIXED.DOC", "NOEXT", "PROFIL~1", "README.TXT", "README~1.TXT",
                         "SETUP.EXE", "ZZ.TXT"}));
}

TEST(AliasRules, NamesForHostEntries) {
  struct Case {
    // The order matters, because the aliases are numbered in the order in which the names stand
    // here.
    std::vector<std::string> hosts;  // sorted byte-wise
    std::vector<std::string> dos;
  };
  // The last dot separates the extension and earlier dots are dropped, so "abc.txt.old" becomes
  // ABCTXT~1.OLD. A name that already fits keeps its form even if it looks like an alias, as
  // "abc~1.txt" does. An extension that is too long is cut to three characters and brings a number
  // as well, so "x.jpeg" becomes X~1.JPE.
  const Case cases[] = {
      {{"ABC.TXT", "abc.TXT", "abc.txt"}, {"ABC.TXT", "ABC~1.TXT", "ABC~2.TXT"}},  // numbered in byte order
      {{"abc.txt.old", "abcdefghi", "abc~1.txt"}, {"ABCTXT~1.OLD", "ABCDEF~1", "ABC~1.TXT"}},
      {{"x y.tar.gz"}, {"XYTAR~1.GZ"}},
      {{"...", "a.b."}, {"_~1", "AB~1"}},
      {{"caf\xC3\xA9.txt", "\xE6\x97\xA5.txt"}, {"CAFE.TXT", "_~1.TXT"}},  // code page 437 upper case; no CP437 form
      {{"setup.EXE", "x.jpeg"}, {"SETUP.EXE", "X~1.JPE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hosts[0]);
    EXPECT_EQ(dos::detail::DosNamesFor(c.hosts), c.dos);
  }
  // Ten thousand similar names stay distinct.
  std::vector<std::string> many;
  // Counting from 10000 keeps all numbers at five digits, so the names are already in byte order.
  for (int i = 0; i < 10000; ++i) many.push_back("Report number " + std::to_string(10000 + i) + ".text");
  auto names = dos::detail::DosNamesFor(many);
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), many.size());
  EXPECT_EQ(names[0], "REPORT~1.TEX");
  // The number grows at the cost of the letters. "~10000" takes six of the eight characters, which
  // leaves RE.
  EXPECT_EQ(names[9999], "RE~10000.TEX");
}

TEST(AliasRules, PatternMatching) {
  using dos::detail::FcbMatches;
  using dos::detail::PatternFcb;
  using dos::detail::ToFcb;
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "A", true},         {"*.*", "A.B", true},        {"*", "A.B", false},
      {"*", "AB", true},          {"A*.T*", "ABC.TXT", true},  {"A*B.TXT", "AXX.TXT", true},  // after '*' is ignored
      {"??.TXT", "A.TXT", true},  {"??.TXT", "ABC.TXT", false}, {"LONGFILENAME.TXT", "LONGFILE.TXT", true},
      {"a.txt", "A.TXT", true},   {"*.T", "A.TXT", false},     {"*.T??", "A.T", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
    EXPECT_EQ(FcbMatches(PatternFcb(c.pattern), ToFcb(c.name)), c.match);
  }
}

}  // namespace
}  // namespace tvx::test
