// If conditions on posed machines: every family, its operators and value
// forms, the limits and error numbers, the order with fall-through on
// false, and the upper-casing of the stored line.
#include <gtest/gtest.h>

#include "flow_fixture.h"

using namespace tvx;
using tvx::test::FlowTest;
namespace fs = std::filesystem;

namespace {

struct Case {
  const char* condition;
  int expected;   // 1 true, 0 false, -n script error n
};

class Conditions : public FlowTest {
 protected:
  // Runs the conditions in order on the machine and run state the test has set up; neither is
  // reset between cases. A mismatch is reported with its condition text and the remaining cases
  // still run.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(Cond(c.condition), c.expected) << c.condition;
  }
};

// ---- Flags ---------------------------------------------------------------

TEST_F(Conditions, ProcessorAndCoprocessorFlags) {
  Pose("cpu=808X;fpu=0", "C=" + (tmp / "c").string());
  // The processor names test for exactly that type, not for that type or better. Text after a flag
  // keyword is ignored.
  Check({{"808X", 1}, {"8088", 0}, {"8018X", 0}, {"80386", 0}, {"80486", 0}, {"MATHCOPROCESSORPRESENT", 0},
         {"808x whatever follows", 1}});
  Pose("cpu=80386", "C=" + (tmp / "c").string());
  // This pose gives no fpu value and reports a coprocessor, unlike the one above with fpu=0. An
  // unknown keyword is simply false, not a script error.
  Check({{"80386", 1}, {"80486", 0}, {"808X", 0}, {"MATHCOPROCESSORPRESENT", 1}, {"NoSuchKeyword", 0}});
  Pose("cpu=80286", "C=" + (tmp / "c").string());
  Check({{"80286", 1}, {"8018X", 0}});
}

// The fall-through goes one way: a plain HGC also answers to HGCPLUS, but an HGCPLUS machine does
// not answer to HGC, and HERCULESINCOLOR matches neither of them.
TEST_F(Conditions, VideoAdaptersWithTheHerculesFallThrough) {
  const struct {
    const char* video;
    std::vector<Case> cases;
  } machines[] = {
      {"HGC", {{"HGC", 1}, {"HGCPLUS", 1}, {"HERCULESINCOLOR", 0}, {"MDA", 0}, {"VGA", 0}}},
      {"HGCPLUS", {{"HGC", 0}, {"HGCPLUS", 1}, {"HERCULESINCOLOR", 0}}},
      {"HERCULESINCOLOR", {{"HERCULESINCOLOR", 1}, {"HGCPLUS", 0}}},
      {"MDA", {{"MDA", 1}, {"CGA", 0}}},
      {"CGA", {{"CGA", 1}, {"EGA", 0}}},
      {"EGA", {{"EGA", 1}, {"VGA", 0}}},
      {"MCGA", {{"MCGA", 1}, {"MDA", 0}}},
      {"PGA", {{"PGA", 1}}},
      {"VGA", {{"VGA", 1}, {"EGA", 0}, {"OS2", 0}}},
  };
  for (const auto& m : machines) {
    // Check prints only the condition, so the trace adds which adapter was posed when a case
    // fails.
    SCOPED_TRACE(m.video);
    Pose(std::string("video=") + m.video, "C=" + (tmp / "c").string());
    Check(m.cases);
  }
}

TEST_F(Conditions, MachineAndStateFlags) {
  fs::create_directories(tmp / "n");
  Pose("keyboard=standard;microchannel=1;netware=1;ansi=0",
       "C=" + (tmp / "c").string() + ";N=" + (tmp / "n").string() + ",remote");
  Check({{"ENHANCEDKEYBOARD", 0}, {"MICROCHANNEL", 1}, {"NOVELLLOADED", 1}, {"NETWORK", 1}, {"ANSILOADED", 0}});
  Pose("", "C=" + (tmp / "c").string());
  // An empty machine description stands for a plain machine with enhanced keyboard and ANSI
  // driver, but without Micro Channel, NetWare or network.
  Check({{"ENHANCEDKEYBOARD", 1}, {"MICROCHANNEL", 0}, {"NOVELLLOADED", 0}, {"NETWORK", 0}, {"ANSILOADED", 1}});

  // The position in this array is the bit number in progressFlags, so the order must not change.
  const char* progress[] = {"COPYFILESINPROGRESS",
                            "GETQUEDFILESINPROGRESS",
                            "DETERMINEINSTALLATIONDRIVEINPROGRESS",
                            "DETERMINEINSTALLATIONDIRECTORYINPROGRESS",
                            "MODIFYTEXTFILEINPROGRESS",
                            "MODIFYAUTOEXECBATINPROGRESS",
                            "MODIFYCONFIGSYSINPROGRESS",
                            "MODIFYSTARTUPCMDINPROGRESS"};
  for (int bit = 0; bit < 8; ++bit) {
    script::g_run.progressFlags = 0;
    EXPECT_EQ(Cond(progress[bit]), 0) << progress[bit];
    // With all bits but its own set, the keyword must still be false, which catches a test of the
    // wrong bit or of the whole byte. For bit 2 the value is 0xFF & ~0x04 = 0xFB.
    script::g_run.progressFlags = uint8_t(0xFF & ~(1 << bit));
    EXPECT_EQ(Cond(progress[bit]), 0) << progress[bit];
    script::g_run.progressFlags = uint8_t(1 << bit);
    EXPECT_EQ(Cond(progress[bit]), 1) << progress[bit];
  }

  // This bit makes BOOTFILESMODIFIED true although none of the three keywords for the other files
  // answers.
  script::g_run.systemFilesChanged = 0x04;   // STARTUP.CMD alone
  Check({{"BOOTFILESMODIFIED", 1}, {"AUTOEXECBATMODIFIED", 0}, {"CONFIGSYSMODIFIED", 0}, {"WININIMODIFIED", 0}});
  // 0x0B sets the bits 1, 2 and 8, all of the four except the one tested above. Text files have a
  // flag of their own, so TEXTFILEMODIFIED stays false.
  script::g_run.systemFilesChanged = 0x0B;
  Check({{"AUTOEXECBATMODIFIED", 1}, {"CONFIGSYSMODIFIED", 1}, {"WININIMODIFIED", 1}, {"TEXTFILEMODIFIED", 0}});
  script::g_run.systemFilesChanged = 0;
  Check({{"BOOTFILESMODIFIED", 0}});
  script::g_run.textFileChanged = true;
  Check({{"TEXTFILEMODIFIED", 1}});
}

TEST_F(Conditions, ReservedMediaKeywords) {
  // The media keywords always end in error 134, with or without a drive letter.
  Check({{"MEDIACOUNT", -134}, {"MEDIAISEMPTY A", -134}, {"MEDIAISFORMATTED A", -134},
         {"MEDIAISWRITEPROTECTED A", -134}});
}

// The operator >= is accepted, but <> is refused with its own error 35. A missing operator, a
// missing value and an unknown status name all give 33.
TEST_F(Conditions, CompletionStatusIsAlwaysEquality) {
  script::g_run.completionStatus = script::kFinished;
  Check({{"COMPLETIONSTATUS >= FINISHED", 1}, {"COMPLETIONSTATUS = finished", 1},
         {"COMPLETIONSTATUS = UNFINISHED", 0}, {"COMPLETIONSTATUS <> FINISHED", -35},
         {"COMPLETIONSTATUS = DONE", -33}, {"COMPLETIONSTATUS =", -33}, {"COMPLETIONSTATUS", -33}});
  script::g_run.completionStatus = script::kDontCare;
  Check({{"COMPLETIONSTATUS = DontCare", 1}});
}

// ---- Numbers -------------------------------------------------------------

TEST_F(Conditions, DigitFormsWithTheirLimitsAndErrors) {
  // The memory sizes lie at or above the largest number a condition may name, so that the limit
  // itself can be told apart from a comparison that is merely false.
  Pose("extmem=65535;cmosext=1024;xms=65535;mainmem=640;freerun=589824;emspages=7;ems=4.0",
       "C=" + (tmp / "c").string());
  // The limits lie in the number as written, not in the machine: 65529 is accepted and 65530 is an
  // error, although 65535 is present. EXPANDEDMEMORYPAGESACTIVE limits the count of digits, so
  // 0007 equals 7 while 00007 is refused. Some keywords allow text after the number, as in 640 KB,
  // where FREERUNMEMORY refuses 5x. Which number a missing or bad operator reports differs from
  // keyword to keyword.
  Check({
      {"EXTENDEDMEMORYAVAILABLE > 65529", 1},
      {"EXTENDEDMEMORYAVAILABLE > 65530", -56},
      {"EXTENDEDMEMORYAVAILABLE > 100 KB", -56},
      {"EXTENDEDMEMORYAVAILABLE > x", -55},
      {"EXTENDEDMEMORYAVAILABLE >> 5", -55},
      {"EXTENDEDMEMORYAVAILABLE >", -55},
      {"EXTENDEDMEMORYAVAILABLE", -55},
      {"EXTENDEDMEMORYPRESENT = 1024", 1},
      {"EXTENDEDMEMORYPRESENT < x", -56},
      {"EXTENDEDMEMORYPRESENT", -56},
      {"XMSMORYAVAILABLE >= 65529", 1},
      {"XMSMORYAVAILABLE > 65530", -228},
      {"XMSMORYAVAILABLE => 1", -55},
      {"XMSMORYAVAILABLE", -228},
      {"XMSMEMORYAVAILABLE > 1", 0},
      {"MAINMEMORY >= 640", 1},
      {"MAINMEMORY = 640 KB", 1},
      {"MAINMEMORY >= 641", -128},
      {"MAINMEMORY < 640", 0},
      {"MAINMEMORY <= 640", 1},
      {"MAINMEMORY <> 640", 0},
      {"FREEENVIRONMENTBYTES > 32759", 1},
      {"FREEENVIRONMENTBYTES > 32760", -62},
      {"FREERUNMEMORY = 589824", 1},
      {"FREERUNMEMORY > 99999999999", 0},
      {"FREERUNMEMORY > 5x", -71},
      {"EXPANDEDMEMORYPAGESACTIVE = 0007", 1},
      {"EXPANDEDMEMORYPAGESACTIVE = 00007", -54},
      {"EXPANDEDMEMORYPAGESACTIVE", -54},
      {"EMSVERSION >= 4.0", 1},
      {"EMSVERSION = 4", 1},
      {"EMSVERSION > 4.0", 0},
  });
  // Without expanded memory both the version and the page count compare as 0, not as an error.
  Pose("", "C=" + (tmp / "c").string());
  Check({{"EMSVERSION = 0", 1}, {"EXPANDEDMEMORYPAGESACTIVE = 0", 1}, {"XMSMORYAVAILABLE = 65535", -228}});
}

// Eleven nines are read as 999999999 and the surplus digits are dropped, so a queue of exactly
// that size is equal and one of 1000000000 is greater. The ten-digit 2147483648, one above the
// largest signed 32-bit number, is an error instead.
TEST_F(Conditions, PlainFormReadsPastTheLimitAndIgnoresTheRest) {
  script::g_run.queueSize = 999999999;
  Check({{"QUESIZE > 99999999999", 0}, {"QUESIZE = 99999999999", 1}, {"QUESIZE = 999999999 bytes", 1},
         {"QUESIZE > 2147483647", 0}, {"QUESIZE > 2147483648", -131}, {"QUESIZE > x", -131},
         {"QUESIZE => 5", -131}, {"QUESIZE >", -178}, {"QUESIZE", -178}});
  script::g_run.queueSize = 1000000000;
  Check({{"QUESIZE > 99999999999", 1}});
  // A comparison sign that is not known gives the shared error 131, but the bare keyword has its
  // own error 3.
  script::g_run.additionalSpaceRequired = 5000;
  Check({{"[ADDITIONALSPACEREQUIRED] = 5000", 1}, {"[AdditionalSpaceRequired] < 4000", 0},
         {"[ADDITIONALSPACEREQUIRED]", -3}, {"[ADDITIONALSPACEREQUIRED] ? 1", -131}});
}

// A value that comes to zero is accepted only when written as a single 0; 00 and -0 are refused
// just like a word, since a failed conversion would also give zero. Negative numbers are allowed,
// as in > -1. The program's exit code 3 does not count as a DOS error, so DOSERRORCODE remains 0.
TEST_F(Conditions, CodeFormsCountZeroOnlyAsZero) {
  script::g_run.dosExitCode = 3;
  Check({{"DOSERRORCODE = 0", 1}, {"DOSERRORCODE = 00", -38}, {"DOSERRORCODE = -0", -38},
         {"DOSERRORCODE = x", -38}, {"OSERRORCODE <> 0", 0}, {"DOSERRORCODE", -38}, {"DOSERRORCODE = ", -38},
         {"DOSEXITCODE = 3", 1}, {"DOSEXITCODE > -1", 1}, {"OSEXITCODE <> 3", 0}, {"DOSEXITCODE = 0", 0},
         {"DOSEXITCODE = zero", -40}, {"DOSEXITCODE ! 3", -40}});
}

TEST_F(Conditions, VersionForms) {
  Pose("dos=3.30", "C=" + (tmp / "c").string());
  // Only the first digit after the point takes part: 3.30 and 3.31 both become 330 and are equal,
  // while 3.10 becomes 310. A part above 100 or a stray character is error 221, a bad or missing
  // operator 175.
  Check({{"DOSVERSION >= 3.3", 1}, {"DOSVERSION >= 3.30", 1}, {"DOSVERSION = 3.31", 1}, {"DOSVERSION = 3.10", 0},
         {"DOSVERSION > 3.10", 1}, {"OSVERSION < 10.10", 1}, {"DOSVERSION = 3.x", -221}, {"DOSVERSION = 101", -221},
         {"DOSVERSION = 3.101", -221}, {"DOSVERSION = 3-30", -221}, {"DOSVERSION => 3", -175},
         {"DOSVERSION", -175}});
  Pose("dos=6.22", "C=" + (tmp / "c").string());
  Check({{"DOSVERSION = 6.2", 1}, {"DOSVERSION = 6.22", 1}, {"OSVERSION = 6.20", 1}, {"DOSVERSION >= 7", 0}});
}

// The number is 100 times the major part plus 10 times the first minor digit: 3.31 gives 300 + 30
// = 330 and 10.10 gives 1000 + 10 = 1010. Empty text gives 0, and 100 is the highest major part
// that passes.
TEST_F(Conditions, VersionNumberValues) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"3.3", 330}, {"3.30", 330}, {"3.31", 330}, {"4", 400},   {"10.10", 1010},
               {"", 0},      {"6.22 ", 620}, {"3.", 300},   {"100", 10000}};
  for (const auto& c : cases) {
    // Starting at -1 keeps a call that ended before assigning apart from the valid result 0.
    int32_t got = -1;
    const auto o = Try([&] { got = system::VersionNumber(c.text); });
    EXPECT_EQ(o.exit, -1) << c.text;
    EXPECT_EQ(got, c.value) << c.text;
  }
}

TEST_F(Conditions, SpaceOnADriveNamedByABareLetter) {
  fs::create_directories(tmp / "d");
  Pose("", "C=" + (tmp / "c").string() + ",free=5000,total=1457664;D=" + (tmp / "d").string() +
               ",total=9999999999");
  // The drive is a bare letter; C: with its colon is an error. A drive that does not exist has 0
  // bytes instead of failing. The 9999999999 bytes of D are capped at 2147450880, which still fits
  // a signed 32-bit number.
  Check({{"FREESPACEONDRIVE C > 1000", 1}, {"FREESPACEONDRIVE c = 5000", 1}, {"FREESPACEONDRIVE C: > 1000", -72},
         {"FREESPACEONDRIVE C > 2147483647", 0}, {"FREESPACEONDRIVE C > 2147483648", -72},
         {"FREESPACEONDRIVE C >", -72}, {"FREESPACEONDRIVE 1 > 5", -72}, {"TOTALSPACEONDRIVE C = 1457664", 1},
         {"TOTALSPACEONDRIVE Q = 0", 1}, {"TOTALSPACEONDRIVE D = 2147450880", 1}, {"TOTALSPACEONDRIVE C", -214}});
}

TEST_F(Conditions, NumberVariablesComparedWithTheSumOfTheValue) {
  // The right side is added up before comparing, so 10 + 2 matches 12.
  LoadLines({"DefineVariables", "Number [Count] := 12", "EndDefineVariables", "If [Count] = 10 + 2", "EndIf"});
  EXPECT_EQ(EvaluateLoaded(), 1);
  // The sum 3 - 1 is 2 and therefore false here. A word as value gives error 113, but a leading
  // minus gives 131, the same as a missing or unknown operator.
  for (const Case& c : std::vector<Case>{{"[Count] > 11", 1},
                                         {"[count] < 12", 0},
                                         {"[Count] = 3 - 1", 0},
                                         {"[Count] = abc", -113},
                                         {"[Count] = -12", -131},
                                         {"[Count]", -131},
                                         {"[Count] !", -131}}) {
    // The variable exists only through its DefineVariables block, so each condition is loaded
    // together with the definition.
    LoadLines({"DefineVariables", "Number [Count] := 12", "EndDefineVariables", std::string("If ") + c.condition,
               "EndIf"});
    EXPECT_EQ(EvaluateLoaded(), c.expected) << c.condition;
  }
}

// ---- Texts ---------------------------------------------------------------

TEST_F(Conditions, TextComparisonsWithQuotesBlanksAndBlankString) {
  // Both sides are trimmed, runs of blanks and tabs shrink to one blank, and case is ignored: a
  // value of blank, blank, a, tab, b compares as "a b". Blanks are not removed altogether, so ab
  // differs from a b. The closing quote may be missing, and empty quotes are contained in any
  // text.
  const struct {
    const char* value;
    const char* comparison;
    int expected;
  } cases[] = {
      {"", "= BLANKSTRING", 1},
      {"   ", "= BlankString", 1},
      {"x", "= BLANKSTRING", 0},
      {"x", "<> BLANKSTRING", 1},
      {"a b", "= \" a   b \"", 1},
      {"A   B", "= a b", 1},
      {"  a\tb  ", "= \"A B", 1},
      {"ab", "= \"a b\"", 0},
      {"anything", "contains \"\"", 1},
      {"", "contains \"\"", 1},
      {"Hello World", "contains LO W", 1},
      {"Hello World", "CONTAINS xyz", 0},
      {"Hello", "<> hello", 0},
      {"Hello", "== Hello", -185},
      {"Hello", "contain Hello", -185},
      {"Hello", "=", -185},
  };
  for (const auto& c : cases) {
    LoadLines({"DefineVariables", "Text [Name]", "EndDefineVariables", std::string("If [Name] ") + c.comparison,
               "EndIf"});
    // The value is set after the load, because the block just loaded is what defines [Name].
    script::SetVariable("[Name]", c.value);
    EXPECT_EQ(EvaluateLoaded(), c.expected) << "[" << c.value << "] " << c.comparison;
  }
  // An overlong comparison text is refused with its own error 199 instead of being cut and
  // compared.
  LoadLines({"DefineVariables", "Text [Name]", "EndDefineVariables", "If [Name] = " + std::string(300, 'x'),
             "EndIf"});
  EXPECT_EQ(EvaluateLoaded(), -199);
  LoadLines({"DefineVariables", "Text [Name]", "EndDefineVariables", "If [Name]", "EndIf"});
  EXPECT_EQ(EvaluateLoaded(), -185);
}

TEST_F(Conditions, DirectoryInstallationDirectoryAndCommandLineTexts) {
  LoadLines({"DefineVariables", "Directory [Target] := C:\\APPS", "EndDefineVariables", "If [Target] = c:\\apps",
             "EndIf"});
  EXPECT_EQ(EvaluateLoaded(), 1);
  LoadLines({"DefineVariables", "Directory [Target] := C:\\APPS", "EndDefineVariables", "If [Target]", "EndIf"});
  // A bare variable is an error whose number depends on its kind: 36 for Directory, 185 for Text,
  // and 76 and 184 for the built-in names below.
  EXPECT_EQ(EvaluateLoaded(), -36);

  // Before a directory has been chosen the value is empty and equals BLANKSTRING.
  Check({{"[INSTALLATIONDIRECTORY] = BLANKSTRING", 1}, {"[InstallationDirectory]", -76}});
  script::g_run.installationDirectory = "C:\\PRODUCT";
  Check({{"[INSTALLATIONDIRECTORY] = C:\\PRODUCT", 1}, {"[INSTALLATIONDIRECTORY] contains prod", 1},
         {"[INSTALLATIONDIRECTORY] ! x", -185}});

  program::g_start.commandLineSlots[1] = "-q";
  // The name takes exactly one digit followed by the closing bracket; a letter, a second digit or
  // a missing bracket gives error 184. A slot that was not filled reads as empty text.
  Check({{"[COMMANDLINE1] = -Q", 1}, {"[COMMANDLINE2] = BLANKSTRING", 1}, {"[COMMANDLINE1]", -184},
         {"[COMMANDLINEX] = 1", -184}, {"[COMMANDLINE1 = x", -184}, {"[COMMANDLINE12] = x", -184}});
}

// The first letter after an optional quote and blanks decides, Y or N in either case. Only = and
// <> are allowed; other operators, a digit or a missing value give error 227.
TEST_F(Conditions, LogicalVariablesComparedWithYesOrNo) {
  const struct {
    bool value;
    const char* comparison;
    int expected;
  } cases[] = {{true, "= yes", 1},   {true, "= N", 0},        {false, "= no", 1},       {false, "<> Y", 1},
               {true, "<> y", 0},    {true, "= \"  yes", 1},  {true, "= 1", -227},      {true, "== Y", -227},
               {true, ">= Y", -227}, {true, "contains Y", -227}, {true, "=", -227}};
  for (const auto& c : cases) {
    LoadLines({"DefineVariables", "Logical [Ok]", "EndDefineVariables", std::string("If [Ok] ") + c.comparison,
               "EndIf"});
    script::SetVariable("[Ok]", c.value ? "Y" : "N");
    EXPECT_EQ(EvaluateLoaded(), c.expected) << c.value << " " << c.comparison;
  }
  // Numbered variables are found by their first use.
  LoadLines({"If [YesOrNo1] = yes", "EndIf"});
  // The variable was never assigned and counts as No, so the comparison with yes is false and not
  // an error.
  EXPECT_EQ(EvaluateLoaded(), 0);
}

TEST_F(Conditions, VolumeLabels) {
  fs::create_directories(tmp / "a");
  // The directory nodisk is never created, which makes B a drive without a disk.
  Pose("", "C=" + (tmp / "c").string() + ";A=" + (tmp / "a").string() + ",removable,label=disk1;B=" +
               (tmp / "nodisk").string() + ",removable");
  // Labels compare without regard to case and can be searched with contains. Drive C has no label
  // and reads as blank.
  Check({{"VOLUMELABELOF A = DISK1", 1}, {"VOLUMELABELOF a contains isk", 1}, {"VOLUMELABELOF C = BLANKSTRING", 1},
         {"VOLUMELABELOF A", -116}, {"VOLUMELABELOF 1 = X", -116}, {"VOLUMELABELOF A =", -116}});
  // A disk that cannot be read is a problem; going on reads the label as empty.
  EXPECT_EQ(Cond("VOLUMELABELOF B = BLANKSTRING"), 1);
  // The message must appear exactly once, although the evaluation went on.
  EXPECT_EQ(TimesShown("Cannot read the volume label of drive B"), 1);
}

// ---- Paths and drives ----------------------------------------------------

TEST_F(Conditions, FilesAndDirectories) {
  PutC("README.TXT", "x");
  PutC("SUB/FILE.DAT", "y");
  fs::create_directories(tmp / "c" / "EMPTY");
  // A directory does not count as an existing file, nor a file as a directory. Asking whether a
  // missing directory is empty is error 108, not false. DIRECTORYALLOWABLE also accepts a path
  // that does not exist yet, but refuses a blank in a name or one longer than eight characters,
  // such as the eleven of TOOLONGNAME. Doubled and trailing backslashes are tolerated.
  Check({{"FILEEXISTS C:\\README.TXT", 1}, {"FILEEXISTS c:\\*.txt", 1}, {"FILEEXISTS C:\\NONE.TXT", 0},
         {"FILEEXISTS C:\\SUB", 0}, {"FILEEXISTS", -61}, {"FILEISINLIBRARY SETUP.EXE", 0},
         {"FILEISINLIBRARY", -64}, {"DIRECTORYEXISTS C:\\SUB", 1}, {"DIRECTORYEXISTS C:\\README.TXT", 0},
         {"DIRECTORYEXISTS Q:\\", 0}, {"DIRECTORYEXISTS", -145}, {"DIRECTORYISEMPTY C:\\EMPTY", 1},
         {"DIRECTORYISEMPTY C:\\\\EMPTY\\", 1}, {"DIRECTORYISEMPTY C:\\SUB", 0}, {"DIRECTORYISEMPTY C:\\NONE", -108},
         {"DIRECTORYISEMPTY", -148}, {"DIRECTORYALLOWABLE C:\\SUB", 1}, {"DIRECTORYALLOWABLE C:\\NEW\\DEEPER", 1},
         {"DIRECTORYALLOWABLE C:\\BAD NAME", 0}, {"DIRECTORYALLOWABLE C:\\TOOLONGNAME", 0},
         {"DIRECTORYALLOWABLE", -142}});
  // Testing whether a directory would be allowed must leave nothing on the disk and must not move
  // the current drive.
  EXPECT_FALSE(fs::exists(tmp / "c" / "NEW"));
  EXPECT_EQ(dos::CurrentDrive(), 'C');

  // Without this hook no file is found in a library. The comparison here is exact, so setup.exe
  // matches only because the name arrives in upper case.
  system::g_conditionHooks.fileInSeparateLibrary = [](std::string_view name) { return name == "SETUP.EXE"; };
  Check({{"FILEISINLIBRARY setup.exe", 1}, {"FILEISINLIBRARY OTHER.EXE", 0}});
}

TEST_F(Conditions, DriveTests) {
  fs::create_directories(tmp / "a");
  fs::create_directories(tmp / "n");
  fs::create_directories(tmp / "r");
  Pose("", "C=" + (tmp / "c").string() + ";A=" + (tmp / "a").string() + ",removable;B=" + (tmp / "nodisk").string() +
               ",removable;N=" + (tmp / "n").string() + ",remote;R=" + (tmp / "r").string() + ",ram,bernoulli");
  // A missing drive is false for most of these keywords, but an error for DRIVEISREADY, where
  // false means a drive that exists without a usable disk.
  Check({{"DRIVEISPRESENT C", 1}, {"DRIVEISPRESENT q", 0}, {"DRIVEISPRESENT C:", -105}, {"DRIVEISPRESENT", -151},
         {"DRIVEISREMOTE N", 1}, {"DRIVEISREMOTE C", 0}, {"DRIVEISREMOTE", -153}, {"DRIVEISREMOVEABLE A", 1},
         {"DRIVEISREMOVEABLE C", 0}, {"DRIVEISREMOVEABLE", -154}, {"DRIVEISRAM R", 1}, {"DRIVEISRAM C", 0},
         {"DRIVEISRAM", -152}, {"DRIVEISBERNOULLI R", 1}, {"DRIVEISBERNOULLI Q", 0}, {"DRIVEISBERNOULLI", -143},
         {"DRIVEISREADY C", 1}, {"DRIVEISREADY a", 1}, {"DRIVEISREADY Q", -105}, {"DRIVEISREADY", -105},
         {"DRIVEISREADY 3", -105}});

  // A drive without disk is not ready, and the probe shows no box.
  int asked = 0;
  // The callback captures nothing, so it reaches the local count through a static pointer, which
  // is set anew at each run.
  static int* counter = nullptr;
  counter = &asked;
  ui::g_criticalError.askUser = [](const dos::CriticalError&) {
    ++*counter;
    return false;
  };
  EXPECT_EQ(Cond("DRIVEISREADY B"), 0);
  EXPECT_EQ(asked, 0);
  // The probe silences the critical error box while it runs. It has to restore the prompt and
  // clear the seen mark, or later disk errors would go unasked or be mistaken for new ones.
  EXPECT_TRUE(ui::g_criticalError.prompt);
  EXPECT_FALSE(ui::g_criticalError.seen);
  EXPECT_EQ(Cond("DRIVEISRAM B"), 0);
  EXPECT_EQ(asked, 0);
}

TEST_F(Conditions, MediaClassesAtTheStandardCapacities) {
  fs::create_directories(tmp / "d");
  // Capacities fall into ranges, so a disk need not match a standard size exactly. The ranges for
  // 360 and 720 overlap: 500000 answers to both. One byte above 1457664 is already FIXED, even on
  // a removable drive.
  const struct {
    uint64_t total;
    const char* classes;   // the classes that answer true, in the order 360 720 120 144 FIXED
  } cases[] = {{362496, "1----"}, {730112, "-1---"}, {1213952, "--1--"}, {1457664, "---1-"},
               {500000, "11---"}, {730120, "-1---"}, {1457665, "----1"}, {1, "1----"}};
  const char* names[] = {"FLOPPY360", "FLOPPY720", "FLOPPY120", "FLOPPY144", "FIXED"};
  for (const auto& c : cases) {
    Pose("", "C=" + (tmp / "c").string() + ";D=" + (tmp / "d").string() + ",removable,total=" +
                 std::to_string(c.total));
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(Cond(std::string("MEDIACLASSOF D = ") + names[k]), c.classes[k] == '1' ? 1 : 0)
          << c.total << " " << names[k];
    // UNKNOWN is true at every capacity listed, also when a named class matches.
    EXPECT_EQ(Cond("MEDIACLASSOF D = unknown"), 1);
  }
  // Drive A is not part of the pose: named classes are false for it and UNKNOWN is true. An
  // unknown class name is false, while a missing equals sign is error 125. Drive D still has the
  // last capacity of the loop, 1 byte, and is therefore not FIXED.
  Check({{"MEDIACLASSOF A = FLOPPY144", 0}, {"MEDIACLASSOF A = UNKNOWN", 1}, {"MEDIACLASSOF A = OTHER", 0},
         {"MEDIACLASSOF", -125}, {"MEDIACLASSOF A =", -125}, {"MEDIACLASSOF 1 = FIXED", -125},
         {"MEDIACLASSOF A FIXED x", -125}, {"MEDIACLASSOF D = FIXED", 0}});
}

// ---- Evaluation as a whole -----------------------------------------------

TEST_F(Conditions, TheStoredLineIsUpperCasedInPlace) {
  PutC("README.TXT", "x");
  LoadLines({"If fileexists c:\\readme.txt", "EndIf"});
  EXPECT_EQ(EvaluateLoaded(), 1);
  // The condition is changed in the stored line itself, while the If before it keeps its case.
  EXPECT_EQ(script::g_script.lines.head->Text(), "If FILEEXISTS C:\\README.TXT");
  // The second evaluation works on the line already changed and must give the same answer, as it
  // would for a line run repeatedly.
  EXPECT_EQ(EvaluateLoaded(), 1);
  // What expansion inserts keeps its case.
  LoadLines({"DefineVariables", "Text [Name] := MixedCase", "EndDefineVariables", "If [Name] = mixedcase",
             "EndIf"});
  EXPECT_EQ(EvaluateLoaded(), 1);
  // The variable is still found under its upper-cased name, and the stored line keeps the name,
  // not the value put in for it.
  EXPECT_EQ(script::g_script.lines.head->Text(), "If [NAME] = MIXEDCASE");
  EXPECT_EQ(Cond(""), 0);
}

// Only as many characters as the keyword has are compared, so VGAX is true on the VGA machine the
// fixture starts with and MDAX becomes true once MDA is posed.
TEST_F(Conditions, KeywordsMatchOverTheirOwnLength) {
  // Text glued to a flag keyword does not stop it from applying.
  Check({{"MDAX", 0}, {"VGAX", 1}, {"DOSERRORCODE = 5", 0}});
  Pose("video=MDA", "C=" + (tmp / "c").string());
  Check({{"MDAX", 1}, {"VGAX", 0}});
}

}  // namespace
