// The installation drive list and the installation directory dialog end to
// end: program files built with tarvenix-pack run headless on mapped drives
// of chosen kinds and free space; the screens show the list and the boxes,
// the last screen the choice the script got, and the drives what was made.
#include <gtest/gtest.h>

#include "support/harness.h"

using namespace tvx::test;

namespace {

// Drives the two location dialogs with posed keys and checks what the user sees, what the script
// gets and what appears on disk. Build packs a script and adds lines that print the chosen
// directory and drive; Drives makes the host directories and the table; Run plays the keys and
// collects the screens. The static helpers then search those screens. Build must precede Run, and
// a second Build replaces the program while directories made by earlier runs stay.
class LocationE2E : public ::testing::Test {
 protected:
  TempDir dir;
  // Scripts faulty on purpose (the installer's reports are tested) are built
  // past the tool's check.
  bool faultyOnPurpose = false;

  struct Outcome {
    RunResult run;
    std::vector<ScreenDump> log;   // one per key wait
    ScreenDump last;               // the screen when the program ended
  };

  fs::path Program() const { return dir / "c/INSTALL/SETUP"; }

  // Builds the program file; the script's last lines show the outcome on
  // row 0 ("Dir:<[InstallationDirectory]> Drive:<INSTALLATIONDRIVE>.").
  void Build(const std::vector<std::string>& lines, const std::string& defaultDirectory = "") {
    std::vector<std::string> script = lines;
    script.insert(script.end(),
                  {"GoToXY @xy(1,1)", ".L Dir:[InstallationDirectory] Drive:INSTALLATIONDRIVE.", "EndScript"});
    WriteFile(dir / "src/files/README.TXT", "read me\n");
    // With no default the key is left out of the manifest altogether, which differs from giving an
    // empty directory.
    const std::string directory = defaultDirectory.empty() ? "" : "directory = \"" + defaultDirectory + "\"\n";
    const RunResult b = BuildProduct(
        dir / "src", script,
        ScriptManifest("Location test", directory, "[[file]]\nsource = \"files/README.TXT\"\n"), Program(), "\r\n",
        CheckOptions(faultyOnPurpose));
    ASSERT_EQ(b.status, 0) << b.out << b.err;
  }

  // Drive C holds the program; the other drives are "LETTER=options" with
  // a host directory of their own below the test directory.
  std::string Drives(const std::string& c, const std::vector<std::string>& others) {
    // The program's host directory is the lower-case "c", while the others are named by their
    // letter as written. Checks on disk must follow this: "c/MYAPP" but "D/APP".
    std::string table = "C=" + (dir / "c").string() + (c.empty() ? "" : "," + c);
    for (const std::string& o : others) {
      const std::string letter = o.substr(0, 1);
      // "D=free=7000" gives letter D and options "free=7000"; a bare "D" is too short for options
      // and gets none, so the table entry has no trailing comma.
      const std::string options = o.size() > 2 ? o.substr(2) : "";
      fs::create_directories(dir / letter);
      table += ";" + letter + "=" + (dir / letter).string() + (options.empty() ? "" : "," + options);
    }
    return table;
  }

  Outcome Run(const std::string& keys, const std::string& drives, const std::vector<std::string>& args = {}) {
    // Both files are removed first, so the screens of an earlier run in the same test cannot be
    // taken for those of this one.
    fs::remove(dir / "screens.log");
    fs::remove(dir / "screen.dump");
    const std::map<std::string, std::string> env = {{"TARVENIX_DRIVES", drives},
                                                    {"TARVENIX_KEYS", keys},
                                                    {"TARVENIX_SCREEN_LOG", (dir / "screens.log").string()},
                                                    {"TARVENIX_SCREEN_DUMP", (dir / "screen.dump").string()}};
    std::vector<std::string> argv = {Program().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome o;
    o.run = RunProcess(argv, env);
    // Dumps of other kinds are dropped, so the log's size equals the number of times the program
    // waited for a key, which tests count on.
    if (fs::exists(dir / "screens.log"))
      for (const ScreenDump& d : ParseDumps(ReadFile(dir / "screens.log")))
        if (d.kind == "key") o.log.push_back(d);
    if (fs::exists(dir / "screen.dump")) {
      std::vector<ScreenDump> d = ParseDumps(ReadFile(dir / "screen.dump"));
      // Without a dump, last stays empty; the helpers cope with a screen that has no rows.
      if (!d.empty()) o.last = d.back();
    }
    return o;
  }

  static std::string Screen(const ScreenDump& d) {
    std::string s;
    // The line break between rows means that a text wrapped over two rows is not found.
    for (const std::string& r : d.rows) s += r + "\n";
    return s;
  }
  static bool Shows(const ScreenDump& d, const std::string& text) { return Screen(d).find(text) != std::string::npos; }
  // How many of the logged screens show the text.
  static int TimesShown(const Outcome& o, const std::string& text) {
    int n = 0;
    // A screen counts once however often it holds the text. A message box that takes one key thus
    // counts as one, but a text that stays up over several key waits counts several times.
    for (const ScreenDump& d : o.log) n += Shows(d, text);
    return n;
  }
  // The row of the screen that holds the text, -1 when none does.
  static int RowOf(const ScreenDump& d, const std::string& text) {
    for (int r = 0; r < int(d.rows.size()); ++r)
      if (d.rows[size_t(r)].find(text) != std::string::npos) return r;
    return -1;
  }
  // The outcome line of the script ("Dir:… Drive:….").
  static std::string Result(const Outcome& o) {
    const std::string& row = o.last.rows.empty() ? std::string() : o.last.rows[0];
    const size_t at = row.find("Dir:");
    return at == std::string::npos ? "<none>" : row.substr(at, row.find('.', row.find("Drive:")) - at);
  }
  // The drive items of the list on a screen, in order, trimmed.
  static std::vector<std::string> DriveItems(const ScreenDump& d) {
    std::vector<std::string> items;
    for (const std::string& row : d.rows) {
      // The mark ":  a " sits right after the drive letter, so the item starts one place before
      // it; a match at column 0 has no letter and is skipped. Cutting after ")" drops the padding
      // and the frame.
      const size_t at = row.find(":  a ");
      if (at == std::string::npos || at < 1) continue;
      std::string item = row.substr(at - 1);
      item = item.substr(0, item.find(')') + 1);
      items.push_back(item);
    }
    return items;
  }
};

// Keys that empty the field, type the path and press Enter.
std::string Typed(const std::string& path) {
  // The key text is itself quoted, so quotes and backslashes of the path need a backslash before
  // them: C:\APP goes out as "C:\\APP". Eighty backspaces cover a full field, as a path may have
  // at most 79 characters. The trailing space lets calls be joined into one key list.
  std::string quoted;
  for (char c : path) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return "Backspace*80 \"" + quoted + "\" Enter ";
}

// ---- The drive list -------------------------------------------------------

TEST_F(LocationE2E, EveryPresentDriveIsListedAndADriveWithoutRoomIsGrayed) {
  Build({"DetermineInstallationDrive"});
  // The letter D alone picks the drive; no Enter follows. C and N have no room, D has 7000 bytes.
  const Outcome o = Run("D", Drives("free=0", {"A=removable", "D=free=7000", "N=remote,free=0"}));
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  ASSERT_FALSE(o.log.empty());
  const ScreenDump& list = o.log.front();
  EXPECT_TRUE(Shows(list, "SELECT A DRIVE FOR INSTALLATION"));
  EXPECT_TRUE(Shows(list, "You need 0 bytes of available space for fixed drive installation."));
  EXPECT_EQ(RowOf(list, "SELECT A DRIVE"), 3);   // the message window opens at row 3
  EXPECT_EQ(DriveItems(list), (std::vector<std::string>{"A:  a removeable drive  (0 bytes available)",
                                                        "C:  a local fixed drive  (0 bytes available)",
                                                        "D:  a local fixed drive  (7000 bytes available)",
                                                        "N:  a remote fixed drive  (0 bytes available)"}));
  // A grayed item keeps the background of the pop-up colour (cyan) with a
  // light gray foreground; the others show in the pop-up colour (0x3F) or
  // the highlight.
  const int a = RowOf(list, "A:  a removeable"), c = RowOf(list, "C:  a local"), d = RowOf(list, "D:  a local"),
            n = RowOf(list, "N:  a remote");
  // The items line up, so the column found in the row of C serves for all four rows.
  const int column = int(list.Row(c).find(U"C:  a local"));
  // The low four bits of an attribute are the foreground. The highlight starts on the first item,
  // so A shows another colour than the rest and is checked for not being gray only.
  EXPECT_NE(list.Attr(column, a) & 0x0F, 0x07);   // highlighted, never grayed
  EXPECT_EQ(list.Attr(column, c), 0x37);
  EXPECT_EQ(list.Attr(column, d), 0x3F);
  EXPECT_EQ(list.Attr(column, n), 0x37);
  EXPECT_EQ(Result(o), "Dir:D:\\ Drive:D");
}

TEST_F(LocationE2E, NoGrayShowsEveryItemNormally) {
  Build({"DetermineInstallationDrive nogray 5000"});
  // C lacks room for 5000 bytes with its 100, so the highlight starts on it and Down is needed to
  // reach D. On the first screen D is therefore not highlighted and must have the plain pop-up
  // colour.
  const Outcome o = Run("Down Enter", Drives("free=100", {"D=free=9000"}));
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  const ScreenDump& list = o.log.front();
  const int c = RowOf(list, "C:  a local"), d = RowOf(list, "D:  a local");
  const int column = int(list.Row(c).find(U"C:  a local"));
  EXPECT_EQ(list.Attr(column, d), 0x3F);
  EXPECT_NE(list.Attr(column, c), 0x37);
  EXPECT_EQ(Result(o), "Dir:D:\\ Drive:D");
}

TEST_F(LocationE2E, OptionWordsFilterTheList) {
  struct Case {
    std::string words;
    std::vector<std::string> letters;   // first letters of the listed items
  };
  // With 5000000 bytes asked for, ShowAdequateDrives drops C (4000000) and D (0), yet keeps A, for
  // which no free space is posed. Adding ShowDrivesWithSpace brings C back but not D. The number
  // may stand before or after the words, and unknown words change nothing.
  const std::vector<Case> cases = {
      {"", {"A", "B", "C", "D", "N", "R"}},
      {"RequireFixed", {"C", "D", "N", "R"}},
      {"REQUIRENETWORK", {"N"}},
      {"DisallowNetwork", {"A", "B", "C", "D", "R"}},
      {"RequireRAM", {"R"}},
      {"ShowAdequateDrives 5000000", {"A", "B", "N", "R"}},
      {"5000000 ShowAdequateDrives ShowDrivesWithSpace", {"A", "B", "C", "N", "R"}},
      {"ShowDrivesWithSpace", {"A", "B", "C", "N", "R"}},
      {"Bogus [Dir1]", {"A", "B", "C", "D", "N", "R"}},
      // A Bernoulli drive with room passes for fixed only with all three words.
      {"RequireFixed BernoulliAsFixed ShowAdequateDrives 5000000", {"B", "N", "R"}},
      {"RequireFixed BernoulliAsFixed 5000000", {"C", "D", "N", "R"}},
  };
  for (const Case& k : cases) {
    Build({"DetermineInstallationDrive " + k.words});
    // No keys are posed, because the first screen already holds the whole answer; how the run ends
    // is not checked.
    const Outcome o = Run("", Drives("free=4000000",
                                        {"A=removable", "B=removable,bernoulli,free=6000000", "D=free=0",
                                         "N=remote,free=9000000", "R=ram,free=8000000"}));
    ASSERT_FALSE(o.log.empty()) << k.words;
    const std::vector<std::string> items = DriveItems(o.log.front());
    std::vector<std::string> letters;
    for (const std::string& item : items) letters.push_back(item.substr(0, 1));
    EXPECT_EQ(letters, k.letters) << k.words;
    // Listed as fixed, the Bernoulli drive shows its free space.
    if (k.words.find("RequireFixed") != std::string::npos && !items.empty() && items[0][0] == 'B') {
      EXPECT_EQ(items[0], "B:  a local fixed drive  (6000000 bytes available)");
    }
  }
}

TEST_F(LocationE2E, AdequateDrivesWithSpaceListsTheSmallDriveGrayed) {
  Build({"DetermineInstallationDrive ShowAdequateDrives 5000000 ShowDrivesWithSpace"});
  // Down moves the highlight from C to D, so C can be seen in its own colour on the second screen;
  // the key D then chooses. That makes exactly two key waits.
  const Outcome o = Run("Down D", Drives("free=4000000", {"D=free=6000000"}));
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  ASSERT_EQ(o.log.size(), 2u);
  const ScreenDump& list = o.log[1];   // the highlight on D
  const int c = RowOf(list, "C:  a local");
  ASSERT_GE(c, 0);
  const int column = int(list.Row(c).find(U"C:  a local"));
  EXPECT_EQ(list.Attr(column, c), 0x37);
}

TEST_F(LocationE2E, NoSuitableDriveEndsTheProgramWithTheScriptExitCode) {
  Build({"DetermineInstallationDrive RequireFixed"});
  // A machine of diskettes only: the program's own drive is removable too.
  const std::string drives = "A=" + (dir / "c").string() + ",removable;B=" + (dir / "B").string() + ",removable";
  fs::create_directories(dir / "B");
  const Outcome o = Run("Enter", drives);
  EXPECT_EQ(o.run.status, 31);
  ASSERT_FALSE(o.log.empty());
  EXPECT_TRUE(Shows(o.log.back(), "Sorry, no suitable installation drive is present."));
  // The program ends inside the choice, so the closing lines that print the outcome must not have
  // run.
  EXPECT_EQ(Result(o), "<none>");

  // A script that sets its own exit code beforehand keeps it: 31 is just what it gets when it set
  // none.
  Build({"[TARVENIXExitCode] := 7", "DetermineInstallationDrive RequireFixed"});
  EXPECT_EQ(Run("Enter", drives).run.status, 7);
}

TEST_F(LocationE2E, ARemoteDriveIsConfirmedAndNoChoosesAgain) {
  Build({"DetermineInstallationDrive"});
  // The keys pair up: N picks the drive, N declines, N picks it again, Y accepts. The question
  // must therefore show twice.
  const Outcome o = Run("N N N Y", Drives("", {"N=remote,free=1000"}));
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(TimesShown(o, "Drive N is a network drive.  Shall we use it?"), 2);
  EXPECT_EQ(Result(o), "Dir:N:\\ Drive:N");
  // The question shows in the attention colour (white on red).
  for (const ScreenDump& d : o.log) {
    const int r = RowOf(d, "is a network drive");
    if (r < 0) continue;
    EXPECT_EQ(d.Attr(int(d.Row(r).find(U"Drive N")), r), 0x4F);
    // One screen with the question is enough for the colour.
    break;
  }

  Build({"DetermineInstallationDrive AllowNetwork"});
  // A single key suffices here: a question would wait for a second one and the drive would not be
  // set.
  const Outcome allowed = Run("N", Drives("", {"N=remote,free=1000"}));
  EXPECT_EQ(TimesShown(allowed, "network drive"), 0);
  EXPECT_EQ(Result(allowed), "Dir:N:\\ Drive:N");
}

TEST_F(LocationE2E, ARamDriveIsConfirmedOnlyWithConfirmRam) {
  Build({"DetermineInstallationDrive ConfirmRAM"});
  // As with the network drive, R picks, N declines, R picks again and Y accepts.
  const Outcome o = Run("R N R Y", Drives("", {"R=ram"}));
  EXPECT_EQ(TimesShown(o, "Drive R is a RAM drive.  Shall we use it?"), 2);
  EXPECT_EQ(Result(o), "Dir:R:\\ Drive:R");

  // AllowRAM wins over ConfirmRAM when both are given, so the question must not appear.
  Build({"DetermineInstallationDrive ConfirmRAM AllowRAM"});
  EXPECT_EQ(TimesShown(Run("R", Drives("", {"R=ram"})), "RAM drive"), 0);
}

TEST_F(LocationE2E, TooLittleSpaceShowsTheListAgainWithoutAMessage) {
  Build({"DetermineInstallationDrive 5000"});
  // C is one byte short and D has exactly the 5000 asked for, which pins the limit: equal is
  // enough. Two key waits prove that no message box came between the lists.
  const Outcome o = Run("C D", Drives("free=4999", {"D=free=5000"}));
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  ASSERT_EQ(o.log.size(), 2u);   // the list, then the list again
  EXPECT_EQ(DriveItems(o.log[1]).size(), 2u);
  EXPECT_EQ(Result(o), "Dir:D:\\ Drive:D");
}

TEST_F(LocationE2E, OptionsDoNotCarryOverToTheNextChoice) {
  Build({"DetermineInstallationDrive RequireNetwork", "DetermineInstallationDrive"});
  // N and Y settle the first choice, whose list holds the network drive alone; D answers the
  // second. If RequireNetwork still held, the last list would have one item instead of C, D and N.
  const Outcome o = Run("N Y D", Drives("", {"D", "N=remote,free=10"}));
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(DriveItems(o.log[0]).size(), 1u);
  EXPECT_EQ(DriveItems(o.log.back()).size(), 3u);
  EXPECT_EQ(Result(o), "Dir:D:\\ Drive:D");
}

TEST_F(LocationE2E, AForcedDriveIsNotAskedFor) {
  // Status 9 would tell that the choice still counts as in progress after it returned without
  // asking.
  Build({"DetermineInstallationDrive RequireNetwork", "If DETERMINEINSTALLATIONDRIVEINPROGRESS",
         "[TARVENIXExitCode] := 9", "EndIf"});
  // The only key answers the ON DRIVE question (fixed); the choice asks
  // nothing.
  const Outcome o = Run("N", Drives("", {"D"}), {"ON", "DRIVE", "d"});
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(TimesShown(o, "SELECT A DRIVE"), 0);
  // The forced choice sets the drive but leaves the directory empty, unlike a choice from the
  // list, which sets the drive's root. RequireNetwork does not reject the fixed drive D either.
  EXPECT_EQ(Result(o), "Dir: Drive:D");

  // The options of a forced choice are not cleared: they still hold in the
  // directory dialog that follows.
  Build({"DetermineInstallationDrive RequireFixed NoCreate", "DetermineInstallationDirectory"});
  // The leading N answers the ON DRIVE question; the path is for the directory dialog.
  // RequireFixed shows in the box text and NoCreate in the directory that is not made.
  const Outcome next = Run("N " + Typed("D:\\APP"), Drives("", {"D"}), {"ON", "DRIVE", "d"});
  ASSERT_EQ(next.run.status, 0) << next.run.err;
  EXPECT_TRUE(Shows(next.log.back(), "(USE A FIXED DRIVE)"));
  EXPECT_EQ(Result(next), "Dir:D:\\APP Drive:D");
  EXPECT_FALSE(fs::exists(dir / "D/APP"));
}

// ---- The directory dialog ------------------------------------------------

TEST_F(LocationE2E, TheDefaultDirectoryFollowsTheChosenDriveRootAndIsCreated) {
  Build({"DetermineInstallationDrive", "DetermineInstallationDirectory 1000"}, "MYAPP");
  const Outcome o = Run("C Enter", Drives("", {"D"}));
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  const ScreenDump& box = o.log.back();
  EXPECT_TRUE(Shows(box, "PLEASE CHOOSE YOUR INSTALLATION DIRECTORY"));
  EXPECT_TRUE(Shows(box, "(USE A FIXED OR REMOVEABLE DRIVE)"));
  EXPECT_TRUE(Shows(box, "You'll need 1000 bytes of available space."));
  EXPECT_TRUE(Shows(box, "C:\\MYAPP"));
  EXPECT_GE(RowOf(box, "PLEASE CHOOSE"), 8);
  EXPECT_EQ(Result(o), "Dir:C:\\MYAPP Drive:C");
  EXPECT_TRUE(fs::is_directory(dir / "c/MYAPP"));
}

TEST_F(LocationE2E, TheProposalIsTheWordOrTheCurrentDirectory) {
  // The flag holds for all three scripts of this test, though it is the overlong path at the end
  // that must get past the tool's check.
  faultyOnPurpose = true;
  // A directory word replaces the default name; the last one counts.
  Build({"DetermineInstallationDirectory d:\\first NoGray d:\\second\\deeper"}, "MYAPP");
  Outcome o = Run("Enter", Drives("", {"D"}));
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  // The path comes back in capitals, and both levels, SECOND and DEEPER, are created in one go.
  EXPECT_EQ(Result(o), "Dir:D:\\SECOND\\DEEPER Drive:D");
  EXPECT_TRUE(fs::is_directory(dir / "D/SECOND/DEEPER"));
  EXPECT_FALSE(fs::exists(dir / "D/FIRST"));

  // Below a drive root the default name is added; elsewhere not.
  Build({"[InstallationDirectory] := D:\\TOOLS", "DetermineInstallationDirectory"}, "MYAPP");
  o = Run("Enter", Drives("", {"D"}));
  EXPECT_EQ(Result(o), "Dir:D:\\TOOLS Drive:D");

  // Longer than 79 characters: script error 48.
  Build({"DetermineInstallationDirectory C:\\" + std::string(77, 'A')});
  o = Run("Enter", Drives("", {}));
  EXPECT_EQ(o.run.status, 31);
  EXPECT_TRUE(Shows(o.last, "Error Code 2048"));
}

TEST_F(LocationE2E, AnInvalidPathIsExplainedAndAskedAgain) {
  // Refused in turn: a doubled backslash, a space, a name of nine characters, an extension of
  // four, a name starting with a dot, two dots, a path without a root, a bare drive, an empty
  // field, a wildcard and a digit as drive.
  const std::vector<std::string> invalid = {"C:\\\\MYAPP", "C:\\MY APP",    "C:\\MYPROGRAM", "C:\\MYAPP.ABCD",
                                            "C:\\.HIDDEN", "C:\\A.B.C",     "c:app",         "C:",
                                            "",            "C:\\A*B",        "1:\\APP"};
  std::string keys;
  // The Enter after each path closes the message, after which the dialog asks again; without it
  // the next path's keys would go to the message box.
  for (const std::string& path : invalid) keys += Typed(path) + "Enter ";
  keys += Typed("c:\\myapp.abc\\");
  Build({"DetermineInstallationDirectory"});
  const Outcome o = Run(keys, Drives("", {}));
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(TimesShown(o, "Please choose a full path (include \":\\\")."), int(invalid.size()));
  // The trailing backslash stays in the result, while the directory on disk is made without it.
  EXPECT_EQ(Result(o), "Dir:C:\\MYAPP.ABC\\ Drive:C");
  EXPECT_TRUE(fs::is_directory(dir / "c/MYAPP.ABC"));
}

TEST_F(LocationE2E, TheDriveRulesRefuseAPathAndTheDialogStartsAgain) {
  struct Case {
    std::string words;
    std::vector<std::string> refused;   // the paths typed first
    std::string message;                // shown once for each of them
    std::string accepted;
  };
  // The space words refuse by kind, not by size: M has 10 bytes of the 5000 asked for and gets the
  // network message in spite of AllowNetwork, while N with 9000 passes. D with nothing free gets
  // the fixed-drive message in the same way.
  const std::vector<Case> cases = {
      {"RequireFixed", {"A:\\APP"}, "You must install to a fixed drive.  Please select another.", "C:\\APP"},
      {"RequireNetwork AllowNetwork", {"C:\\APP", "A:\\APP"},
       "You must install to a network drive.  Please select another.", "N:\\APP"},
      {"ShowAdequateDrives 5000 AllowNetwork", {"M:\\APP"},
       "You cannot install to a network drive.  Please select another.", "N:\\APP"},
      {"ShowAdequateDrives 5000", {"D:\\APP"}, "You must install to a fixed drive.  Please select another.",
       "C:\\APP"},
      {"ShowDrivesWithSpace", {"D:\\APP"}, "You must install to a fixed drive.  Please select another.", "C:\\APP"},
      {"", {"Q:\\APP"}, "Drive Q isn't present.  Try another?", "C:\\APP"},
  };
  for (const Case& k : cases) {
    Build({"DetermineInstallationDirectory " + k.words});
    std::string keys;
    // Each refused path takes one more Enter for its message, and the accepted path ends the
    // dialog.
    for (const std::string& path : k.refused) keys += Typed(path) + "Enter ";
    keys += Typed(k.accepted);
    const Outcome o = Run(keys, Drives("free=9000", {"A=removable", "D=free=0", "M=remote,free=10",
                                                     "N=remote,free=9000"}));
    ASSERT_EQ(o.run.status, 0) << k.words << o.run.err;
    EXPECT_EQ(TimesShown(o, k.message), int(k.refused.size())) << k.words;
    // "Dir:" has four characters, so the comparison covers the directory and leaves the drive part
    // out.
    EXPECT_EQ(Result(o).substr(0, 4 + k.accepted.size()), "Dir:" + k.accepted) << k.words;
  }
}

TEST_F(LocationE2E, RequireFixedAsksForAFixedDriveAndKeepsTheOptionsOutOfTheNextDialog) {
  Build({"DetermineInstallationDirectory RequireFixed", "DetermineInstallationDirectory"});
  // The first dialog refuses A, takes Enter for the message and then accepts C. The second one
  // accepts the same A path, which shows that RequireFixed is gone.
  const Outcome o = Run(Typed("A:\\APP") + "Enter " + Typed("C:\\APP") + Typed("A:\\APP"),
                        Drives("", {"A=removable"}));
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_TRUE(Shows(o.log.front(), "(USE A FIXED DRIVE)"));
  EXPECT_TRUE(Shows(o.log.back(), "(USE A FIXED OR REMOVEABLE DRIVE)"));
  EXPECT_EQ(TimesShown(o, "You must install to a fixed drive."), 1);
  EXPECT_EQ(Result(o), "Dir:A:\\APP Drive:A");
  EXPECT_TRUE(fs::is_directory(dir / "A/APP"));
}

TEST_F(LocationE2E, TooLittleSpaceIsAskedAboutAndYesAcceptsThePath) {
  Build({"DetermineInstallationDirectory 5000"});
  // One byte is missing, so both paths raise the question. N returns to the dialog and must leave
  // no C:\APP behind; Y accepts C:\BIG despite the shortage.
  const Outcome o = Run(Typed("C:\\APP") + "N " + Typed("C:\\BIG") + "Y", Drives("free=4999", {}));
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(TimesShown(o, "Drive C doesn't have sufficient space.  Continue anyway?"), 2);
  EXPECT_EQ(Result(o), "Dir:C:\\BIG Drive:C");
  EXPECT_FALSE(fs::exists(dir / "c/APP"));
  EXPECT_TRUE(fs::is_directory(dir / "c/BIG"));
}

TEST_F(LocationE2E, ANetworkOrRamDriveIsConfirmed) {
  Build({"DetermineInstallationDirectory ConfirmRAM"});
  // The network question comes without any option word, the RAM question because of ConfirmRAM.
  // Declining brings back the dialog, so every N is followed by a new path.
  const Outcome o = Run(Typed("N:\\APP") + "N " + Typed("R:\\APP") + "N " + Typed("R:\\APP") + "Y",
                        Drives("", {"N=remote", "R=ram"}));
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(TimesShown(o, "Drive N is a network drive.  Shall we use it?"), 1);
  EXPECT_EQ(TimesShown(o, "Drive R is a RAM drive.  Shall we use it?"), 2);
  EXPECT_EQ(Result(o), "Dir:R:\\APP Drive:R");
}

TEST_F(LocationE2E, NoCreateAndTheDriveRootCreateNothing) {
  Build({"DetermineInstallationDirectory NoCreate C:\\NEWDIR\\SUB", "DetermineInstallationDirectory D:\\"});
  // One Enter answers the first dialog and nothing answers the second, which stops the run right
  // after the NoCreate step.
  const Outcome o = Run("Enter", Drives("", {"D"}));
  ASSERT_EQ(o.run.status, 124);   // the second dialog is still waiting
  EXPECT_FALSE(fs::exists(dir / "c/NEWDIR"));

  const Outcome root = Run("Enter Enter", Drives("", {"D"}));
  ASSERT_EQ(root.run.status, 0) << root.run.err;
  EXPECT_EQ(Result(root), "Dir:D:\\ Drive:D");
  EXPECT_FALSE(fs::exists(dir / "c/NEWDIR"));
  // An existing root is accepted without anything being made below it.
  EXPECT_TRUE(fs::is_empty(dir / "D"));

  // Not created, but still the installation directory.
  Build({"DetermineInstallationDirectory NoCreate C:\\NEWDIR\\SUB"});
  // NoCreate affects the disk alone: the script still gets the full path, although neither of its
  // directories exists.
  EXPECT_EQ(Result(Run("Enter", Drives("", {}))), "Dir:C:\\NEWDIR\\SUB Drive:C");
  EXPECT_FALSE(fs::exists(dir / "c/NEWDIR"));
}

TEST_F(LocationE2E, EachChoiceIsInProgressOnlyWhileItRuns) {
  Build({"Procedure Probe", "If DETERMINEINSTALLATIONDRIVEINPROGRESS", "[String1] := [String1]drive,", "EndIf",
         "If DETERMINEINSTALLATIONDIRECTORYINPROGRESS", "[String1] := [String1]dir,", "EndIf", "EndProcedure",
         "LetButton <F1> Do Probe", "DetermineInstallationDrive", "DetermineInstallationDirectory", "Do Probe",
         "GoToXY @xy(1,2)", ".L Flags:[String1]."});
  // F1 runs Probe while a dialog waits for a key: the first one adds "drive,", C picks the drive,
  // the second adds "dir,", and Enter accepts. The last Do Probe comes after both dialogs and must
  // add nothing, so the flags read "drive,dir,".
  const Outcome o = Run("F1 C F1 Enter", Drives("", {}));
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  // The flags are printed on the second screen line, row 1 here, because the fixture's closing
  // lines use row 0.
  EXPECT_NE(o.last.rows[1].find("Flags:drive,dir,."), std::string::npos) << o.last.rows[1];
}

TEST_F(LocationE2E, DirectoryInquiryTakesOnOrOff) {
  faultyOnPurpose = true;
  // Case and trailing blanks must not matter, so this script has to end normally.
  Build({"DirectoryInquiry ON", "DirectoryInquiry off  "});
  EXPECT_EQ(Run("", Drives("", {})).run.status, 0);
  // A missing word has an error of its own, 2163; a wrong word and a surplus one share 2116. The
  // words are valid one by one in "on off", so that line shows that the rest of the line counts
  // too.
  for (const auto& [line, code] : std::vector<std::pair<std::string, std::string>>{
           {"DirectoryInquiry", "Error Code 2163"},
           {"DirectoryInquiry maybe", "Error Code 2116"},
           {"DirectoryInquiry on off", "Error Code 2116"}}) {
    Build({line});
    const Outcome o = Run("Enter", Drives("", {}));
    EXPECT_EQ(o.run.status, 31) << line;
    EXPECT_TRUE(Shows(o.last, code)) << line;
  }
}

}  // namespace
