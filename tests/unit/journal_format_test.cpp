// The journal's lines, written and read back, and what the reader refuses;
// the content hash they name files by.
#include <gtest/gtest.h>

#include <string>

#include "base/content_hash.h"
#include "platform/journal_format.h"

namespace tvx::journal {
namespace {

std::string Hash(std::string_view bytes) {
  base::ContentHash h;
  h.Update(bytes);
  // Sixteen digits and the terminating NUL, which the conversion to std::string on return relies
  // on.
  char text[17];
  base::HashText(h.Value(), text);
  return text;
}

TEST(ContentHash, KnownValuesAndAnyPieces) {
  // Fixed values pin the algorithm itself. Comparing hashes only with each other would not notice
  // a change that makes new hashes disagree with those in journals already written.
  EXPECT_EQ(Hash(""), "ef46db3751d8e999");
  EXPECT_EQ(Hash("abc"), "44bc2cf5ad770999");
  // The same bytes in pieces of every size give the same hash.
  std::string bytes;
  // The i / 13 term keeps the pattern from repeating every 256 bytes: i = 256 gives 1811, which is
  // 19 in a byte, where i = 0 gave 0.
  for (int i = 0; i < 1000; ++i) bytes += char(i * 7 + i / 13);
  const std::string whole = Hash(bytes);
  // Sizes just below, at and above 32 shift the piece borders against the data. Most sizes do not
  // divide 1000, so the last piece is cut short: pieces of 33 leave 10 bytes.
  for (size_t piece : {1u, 3u, 31u, 32u, 33u, 100u}) {
    base::ContentHash h;
    for (size_t at = 0; at < bytes.size(); at += piece) h.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
    char text[17];
    base::HashText(h.Value(), text);
    EXPECT_EQ(text, whole) << piece;
    EXPECT_EQ(h.Size(), bytes.size());
  }
  EXPECT_NE(Hash(bytes.substr(1)), whole);
  uint64_t back = 0;
  EXPECT_TRUE(base::ParseHashText(whole, back));
  // The text form is strict: upper-case digits are refused, and so are 15 digits instead of 16.
  EXPECT_FALSE(base::ParseHashText("EF46DB3751D8E999", back));
  EXPECT_FALSE(base::ParseHashText("ef46db3751d8e99", back));
}

// Checks that the formatted text has its only newline at the end, so that one record stays one
// line, then parses it without that newline. If parsing fails, a default Line is returned after
// the failure is recorded, and std::get in the caller throws if that holds another type.
Line RoundTrip(const Line& line) {
  const std::string text = FormatLine(line);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  std::string problem;
  std::optional<Line> back = ParseLine(std::string_view(text).substr(0, text.size() - 1), problem);
  EXPECT_TRUE(back) << problem << "\n" << text;
  return back ? *back : Line{};
}

TEST(JournalFormat, EveryLineReadsBackAsWritten) {
  StartLine s;
  s.tarvenix = "1.0.0";
  s.program = "/srv/set/DISK1/INSTALL";
  s.dosProgram = "A:\\INSTALL";
  s.pid = 4242;
  s.time = "2024-05-01T12:00:00Z";
  s.kept = "j.jsonl.d";
  s.drives = {{'C', "/home/u/C", {}}, {'A', "/srv/set/DISK1", {"/srv/set/DISK1", "/srv/set/DISK2"}}};
  const StartLine s2 = std::get<StartLine>(RoundTrip(s));
  EXPECT_EQ(s2.program, s.program);
  EXPECT_EQ(s2.pid, 4242);
  ASSERT_EQ(s2.drives.size(), 2u);
  EXPECT_EQ(s2.drives[1].media, s.drives[1].media);

  ChangeLine c;
  c.change = Change::kReplace;
  c.seq = 9;
  c.drive = 'A';
  c.medium = 2;
  c.path = "DIR/F\xff.TXT";   // a host name that is not UTF-8
  c.dos = "A:\\DIR\\F~1.TXT";
  c.dirTime = Time{1714564800, 123456789};
  c.kept = "0-9";
  // The hash begins with a zero digit, which must be written out: the reader insists on 16 digits.
  c.after = Content{51234, 0x0f3c00ffee001122ull};
  c.systemFile = true;
  c.backup = "A:\\DIR\\F.01";
  const ChangeLine c2 = std::get<ChangeLine>(RoundTrip(c));
  EXPECT_EQ(c2.change, Change::kReplace);
  EXPECT_EQ(c2.path, c.path);
  EXPECT_EQ(c2.medium, 2u);
  EXPECT_EQ(c2.dirTime, c.dirTime);
  EXPECT_EQ(c2.after, c.after);
  EXPECT_EQ(c2.kept, "0-9");
  EXPECT_TRUE(c2.systemFile);
  EXPECT_EQ(c2.backup, c.backup);
  // A JSON string has to be valid Unicode, so a path with the byte ff is written as an object
  // holding its bytes in hexadecimal: 44 49 52 2f is "DIR/", 46 ff is the F and the odd byte, 2e
  // 54 58 54 is ".TXT".
  EXPECT_NE(FormatLine(c).find("{\"hex\":\"4449522f46ff2e545854\"}"), std::string::npos) << FormatLine(c);

  ChangeLine a;
  a.change = Change::kAttributes;
  a.seq = 3;
  a.drive = 'C';
  a.path = "APP/OLD.TXT";
  a.attributes = 0x21;
  a.before = EntryState{0644, 1000, 1000, std::string("0x20"), Time{5, 6}};
  const ChangeLine a2 = std::get<ChangeLine>(RoundTrip(a));
  EXPECT_EQ(a2.attributes, 0x21);
  ASSERT_TRUE(a2.before);
  EXPECT_EQ(a2.before->mode, 0644u);
  // The stored attribute text is optional and comes back as the text itself, "0x20", not as a
  // number.
  EXPECT_EQ(a2.before->attrValue, std::optional<std::string>("0x20"));
  EXPECT_EQ(a2.before->mtime, (Time{5, 6}));

  ChangeLine p;
  p.change = Change::kProgram;
  p.seq = 12;
  p.program = "/bin/sh";
  p.args = {"/bin/sh", "-c", "sh WELCOME.BAT"};
  p.directory = "/home/u/C/LUMEN";
  // Nothing set above says this; the writer derives it from the kind of change, as the effects of
  // a program that was run are not recorded here.
  EXPECT_NE(FormatLine(p).find("\"undoable\":false"), std::string::npos);
  EXPECT_EQ(std::get<ChangeLine>(RoundTrip(p)).args, p.args);

  EndLine e;
  e.how = "script-error";
  e.exitCode = 31;
  e.error = 2116;
  e.problemsAsked = 2;
  e.problemsGoneOn = 1;
  e.completion = "unfinished";
  const EndLine e2 = std::get<EndLine>(RoundTrip(e));
  EXPECT_EQ(e2.error, 2116);
  EXPECT_EQ(e2.problemsGoneOn, 1u);
  // The success flag was left at its default, which must survive the round trip and appear as
  // "failure" in the text.
  EXPECT_FALSE(e2.success);
  EXPECT_NE(FormatLine(e).find("\"result\":\"failure\""), std::string::npos);

  const UndoneLine u2 = std::get<UndoneLine>(RoundTrip(UndoneLine{812, 7}));
  EXPECT_EQ(u2.run, 812u);
  EXPECT_EQ(u2.seq, 7u);
  const UndoLine m2 = std::get<UndoLine>(RoundTrip(UndoLine{"t", true, 14, 0}));
  EXPECT_TRUE(m2.complete);
  EXPECT_EQ(m2.undone, 14u);
}

TEST(JournalFormat, WhatIsNoLineOfAJournal) {
  // The exact wording is compared, so a changed message needs a change here. Where several fields
  // are missing, one is named: the first mkdir line lacks both drive and path, and the drive is
  // reported. Required fields depend on the kind: closed needs "after", rmdir needs "before".
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"hello", "not a JSON object"},
      {"[1,2]", "not a JSON object"},
      {"{\"kind\":\"unknown\"}", "a line of the unknown kind \"unknown\""},
      {"{\"kind\":\"start\",\"journal\":\"other\",\"version\":1}", "not a journal of tarvenix"},
      {"{\"kind\":\"mkdir\",\"seq\":1}", "no \"drive\""},
      {"{\"kind\":\"mkdir\",\"seq\":1,\"drive\":\"c\",\"path\":\"X\"}", "\"drive\" is not a drive letter"},
      {"{\"kind\":\"closed\",\"seq\":2,\"of\":1}", "no \"after\""},
      {"{\"kind\":\"create\",\"seq\":2,\"drive\":\"C\",\"path\":\"X\",\"after\":{\"size\":1,\"hash\":\"xyz\"}}",
       "\"hash\" is not 16 hexadecimal digits"},
      {"{\"kind\":\"rmdir\",\"seq\":2,\"drive\":\"C\",\"path\":\"X\"}", "no \"before\""},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(ParseLine(c.text, problem)) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
  }
  // A start line of another version is read, for its version to be told.
  std::string problem;
  const std::optional<Line> other = ParseLine("{\"kind\":\"start\",\"journal\":\"tarvenix-journal\",\"version\":2}", problem);
  ASSERT_TRUE(other) << problem;
  // The reader passes version 2 through without a complaint, so whoever uses the start line has to
  // compare the version itself. A foreign journal name, by contrast, is refused in the table
  // above.
  EXPECT_EQ(std::get<StartLine>(*other).version, 2);
}

}  // namespace
}  // namespace tvx::journal
