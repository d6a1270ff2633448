// Which names the DEVICE lines of a CONFIG.SYS text hold, and how the
// found names are laid out for the question.

#include <gtest/gtest.h>

#include "sysfiles/device_rejection.h"

using namespace tvx::sysfiles;

namespace {

std::vector<DeviceName> Table(std::initializer_list<const char*> names) {
  std::vector<DeviceName> t;
  for (const char* n : names) t.push_back({n, false});
  return t;
}

TEST(DeviceRejection, DeviceLinesOnly) {
  const struct {
    const char* config;
    bool found;
  } cases[] = {
      {"device = c:\\dos\\emm386.exe noems\r\n", true},
      {"  DEVICE\t=C:\\EMM386.EXE", true},              // last line without a carriage return
      {"FILES=30\r\nDEVICE=C:\\DOS\\EMM386.EXE\r\n", true},
      {"DEVICEHIGH=C:\\DOS\\EMM386.EXE\r\n", false},
      {"INSTALL=C:\\DOS\\EMM386.EXE\r\n", false},
      {"REM DEVICE=C:\\DOS\\EMM386.EXE\r\n", false},
      {"SHELL=EMM386\r\nDEVICE=HIMEM.SYS\r\n", false},
      {"DEVICE = C:\\DOS\\EMM386\rDEVICE=X", true},        // a bare carriage return ends a line too
  };
  for (const auto& c : cases) {
    std::vector<DeviceName> t = Table({"EMM386"});
    MarkActiveDevices(c.config, t);
    EXPECT_EQ(t[0].found, c.found) << c.config;
  }
  // Only the first 255 characters of a line are looked at.
  std::vector<DeviceName> t = Table({"EMM386"});
  MarkActiveDevices("DEVICE=" + std::string(248, 'x') + "EMM386\r\n", t);
  EXPECT_FALSE(t[0].found);
  MarkActiveDevices("DEVICE=" + std::string(242, 'x') + "EMM386\r\n", t);
  EXPECT_TRUE(t[0].found);
}

TEST(DeviceRejection, EveryNameOfALineIsMarked) {
  std::vector<DeviceName> t = Table({"HIMEM", "SETVER", "DOS", "ANSI"});
  MarkActiveDevices("DEVICE=C:\\DOS\\HIMEM.SYS\r\nDEVICE=C:\\DOS\\SETVER.EXE\r\n", t);
  EXPECT_TRUE(t[0].found);
  EXPECT_TRUE(t[1].found);
  EXPECT_TRUE(t[2].found);
  EXPECT_FALSE(t[3].found);
}

TEST(DeviceRejection, DisplayColumns) {
  std::vector<DeviceName> t;
  for (int i = 0; i < 20; ++i) t.push_back({"N" + std::to_string(i), false});
  t[1].found = t[11].found = true;
  t[3].found = true;
  t[13].name = "ABCDEFGHIJKL";
  t[3].name = "ABCDEFGHIJKL";
  t[13].found = true;
  t[19].found = true;
  const std::vector<std::string> lines = DeviceDisplayLines(t);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "     ");
  EXPECT_EQ(lines[1], "     N1" + std::string(16, ' ') + "N11");
  EXPECT_EQ(lines[3], "     ABCDEFGHIJKL      ABCDEFGHIJKL");
  EXPECT_EQ(lines[9], std::string(22, ' ') + "N19");
  EXPECT_EQ(lines[2], "     ");
}

}  // namespace
