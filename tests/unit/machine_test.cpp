// Machine facts from TARVENIX_MACHINE.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

#include "base/exit.h"
#include "platform/machine.h"
#include "unit/dos_fixture.h"

namespace tvx::test {
namespace {

using machine::Cpu;
using machine::MachineFacts;
using machine::Video;

// An empty description yields a complete set of facts. The second argument is the diskette count
// used when the text names none, so floppies is 1 here.
TEST(Machine, DefaultsAreAModernHost) {
  MachineFacts f = machine::ParseMachine("", 1);
  EXPECT_EQ(f.dosMajor, 6);
  EXPECT_EQ(f.dosMinor, 22);
  // The version number keeps just the first digit of the minor version: 6.22 becomes 620, while
  // dosMinor still holds 22.
  EXPECT_EQ(f.DosVersionNumber(), 620u);
  EXPECT_EQ(f.cpu, Cpu::k80386);
  EXPECT_TRUE(f.coprocessor);
  EXPECT_EQ(f.video, Video::VGA);
  EXPECT_TRUE(f.colourDisplay);
  EXPECT_TRUE(f.enhancedKeyboard);
  EXPECT_EQ(f.mainMemoryKb, 640u);
  EXPECT_EQ(f.freeRunBytes, 589824u);
  EXPECT_EQ(f.extendedMemoryKb, 65535u);
  EXPECT_EQ(f.cmosExtendedMemoryKb, 65535u);
  EXPECT_EQ(f.xmsFreeKb, 65535u);
  EXPECT_EQ(f.emsVersion, 0u);
  EXPECT_EQ(f.emsTotalPages, 0u);
  EXPECT_EQ(f.floppies, 1);
  EXPECT_FALSE(f.microChannel);
  EXPECT_FALSE(f.netWare);
  EXPECT_TRUE(f.ansi);
}

TEST(Machine, ParsesOverrides) {
  struct Case {
    const char* text;
    std::function<bool(const MachineFacts&)> check;
  };
  // A single digit after the point counts as tens: 3.3 has minor 30, but 4.01 has minor 1 and
  // version number 400. EMS versions are scaled the same way, 3.2 to 320. Names and values match
  // in either case, and empty entries and spaces around an entry are skipped.
  const Case cases[] = {
      {"dos=3.31", [](auto& f) { return f.dosMajor == 3 && f.dosMinor == 31 && f.DosVersionNumber() == 330; }},
      {"dos=3.3", [](auto& f) { return f.dosMinor == 30 && f.DosVersionNumber() == 330; }},
      {"dos=5", [](auto& f) { return f.dosMajor == 5 && f.dosMinor == 0; }},
      {"dos=9.99", [](auto& f) { return f.DosVersionNumber() == 990; }},
      {"cpu=808x", [](auto& f) { return f.cpu == Cpu::k808X; }},
      {"cpu=8018X;fpu=0", [](auto& f) { return f.cpu == Cpu::k8018X && !f.coprocessor; }},
      {"cpu=80286", [](auto& f) { return f.cpu == Cpu::k80286; }},
      {"video=MDA", [](auto& f) { return f.video == Video::MDA && !f.colourDisplay; }},
      {"video=hgcplus", [](auto& f) { return f.video == Video::HGCPLUS && !f.colourDisplay; }},
      {"video=HERCULESINCOLOR", [](auto& f) { return !f.colourDisplay; }},
      {"video=EGA", [](auto& f) { return f.video == Video::EGA && f.colourDisplay; }},
      {"keyboard=standard", [](auto& f) { return !f.enhancedKeyboard; }},
      {"mainmem=512;freerun=400000", [](auto& f) { return f.mainMemoryKb == 512 && f.freeRunBytes == 400000; }},
      {"extmem=3072; cmosext=3071 ;xms=2048",
       [](auto& f) { return f.extendedMemoryKb == 3072 && f.cmosExtendedMemoryKb == 3071 && f.xmsFreeKb == 2048; }},
      {"ems=4.0;emspages=256", [](auto& f) { return f.emsVersion == 400 && f.emsTotalPages == 256; }},
      {"ems=3.2", [](auto& f) { return f.emsVersion == 320; }},
      {"floppies=2", [](auto& f) { return f.floppies == 2; }},
      {"microchannel=1;netware=yes;ansi=0", [](auto& f) { return f.microChannel && f.netWare && !f.ansi; }},
      {";;DOS=4.01;", [](auto& f) { return f.dosMajor == 4 && f.dosMinor == 1 && f.DosVersionNumber() == 400; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The default count is 0 here, so the 2 in the floppies case can come from the text alone.
    EXPECT_TRUE(c.check(machine::ParseMachine(c.text, 0)));
  }
}

TEST(Machine, RefusesMalformedEntriesNamingThem) {
  const char* bad[] = {"dos=10.0", "dos=six",    "dos=6.222", "cpu=80486",   "video=SVGA", "keyboard=fancy",
                       "mainmem=1024", "mainmem=-1", "ems=4.5x", "ems=12.0", "emspages=70000", "floppies=5",
                       "ansi=maybe",   "turbo=1",    "dos",      "fpu="};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    try {
      machine::ParseMachine(std::string("cpu=80386;") + text, 0);
      ADD_FAILURE() << "accepted";
    } catch (const base::ConfigError& e) {
      std::string msg = e.what();
      EXPECT_NE(msg.find("TARVENIX_MACHINE"), std::string::npos) << msg;
      EXPECT_NE(msg.find(std::string("\"") + text + "\""), std::string::npos) << msg;
    }
  }
}

TEST_F(DosTest, FloppiesDefaultToRemovableDrivesAmongAAndB) {
  fs::create_directories(tmp / "a");
  struct Case {
    std::string drives;
    int floppies;
  };
  const Case cases[] = {
      {"C=" + C().string(), 0},
      {"A=" + (tmp / "a").string() + ",removable;C=" + C().string(), 1},
      {"A=" + (tmp / "a").string() + ",removable;B=" + (tmp / "a").string() + ",removable", 2},
      {"A=" + (tmp / "a").string() + ";D=" + (tmp / "a").string() + ",removable", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drives);
    Map(c.drives);
    unsetenv("TARVENIX_MACHINE");
    machine::InitMachine();
    EXPECT_EQ(machine::Machine().floppies, c.floppies);
  }
  setenv("TARVENIX_MACHINE", "floppies=3;dos=5.0", 1);
  machine::InitMachine();
  EXPECT_EQ(machine::Machine().floppies, 3);
  EXPECT_EQ(machine::Machine().DosVersionNumber(), 500u);
  setenv("TARVENIX_MACHINE", "dos=12", 1);
  EXPECT_THROW(machine::InitMachine(), base::ConfigError);
  unsetenv("TARVENIX_MACHINE");
}

}  // namespace
}  // namespace tvx::test
