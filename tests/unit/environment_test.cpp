// The DOS view of the environment.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/environment.h"

namespace tvx::test {
namespace {

// Poses host variables with setenv, has env::InitEnvironment build the DOS view from them, and
// reads that view back by exact name, by prefix and as an ordered list. The view is rebuilt after
// each round of setenv calls, before anything is read. SetUp clears the TARVENIX_ settings first,
// so values inherited from the calling shell cannot decide a result.
class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"TARVENIX_PATH", "TARVENIX_COMSPEC", "TARVENIX_TMP", "TARVENIX_TEMP", "TMP", "TEMP"})
      unsetenv(n);
    setenv("PATH", "/usr/bin:/bin", 1);
    setenv("COMSPEC", "/bin/host-shell", 1);
    setenv("TVX_SAMPLE", "caf\xC3\xA9", 1);
    setenv("TVX_SAMPLE2", "two", 1);
  }
  void TearDown() override {
    for (const char* n : {"TARVENIX_PATH", "TARVENIX_COMSPEC", "TARVENIX_TMP", "TARVENIX_TEMP", "TVX_SAMPLE",
                          "TVX_SAMPLE2", "COMSPEC", "TMP"})
      unsetenv(n);
  }
};

TEST_F(EnvTest, DosPathVariablesComeFromTheirSettings) {
  setenv("TMP", "/var/tmp", 1);
  env::InitEnvironment();
  EXPECT_EQ(env::Get("PATH"), std::nullopt);
  EXPECT_EQ(env::Get("TMP"), std::nullopt);
  EXPECT_EQ(env::Get("TEMP"), std::nullopt);
  EXPECT_EQ(env::Get("COMSPEC"), "C:\\COMMAND.COM");
  EXPECT_EQ(env::Get("TVX_SAMPLE"), "caf\x82");  // code page 437
  EXPECT_EQ(env::Get("TVX_SAMPLE2"), "two");
  // Get compares whole names, so a trailing "=" finds nothing here, while LookupPrefix below takes
  // the "=" as part of its prefix.
  EXPECT_EQ(env::Get("TVX_SAMPLE2="), std::nullopt);
  EXPECT_EQ(env::Get("tvx_sample2"), std::nullopt);  // names are exact

  setenv("TARVENIX_PATH", "C:\\DOS;C:\\WINDOWS", 1);
  setenv("TARVENIX_COMSPEC", "C:\\DOS\\COMMAND.COM", 1);
  setenv("TARVENIX_TMP", "C:\\TEMP", 1);
  setenv("TARVENIX_TEMP", "D:\\T", 1);
  env::InitEnvironment();
  const auto& e = env::Entries();
  // Stops the test before the fixed indexes 0 to 3 are read from a shorter list.
  ASSERT_GE(e.size(), 4u);
  EXPECT_EQ(e[0], "COMSPEC=C:\\DOS\\COMMAND.COM");
  EXPECT_EQ(e[1], "PATH=C:\\DOS;C:\\WINDOWS");
  EXPECT_EQ(e[2], "TMP=C:\\TEMP");
  EXPECT_EQ(e[3], "TEMP=D:\\T");
  int paths = 0;
  for (const auto& entry : e) paths += entry.rfind("PATH=", 0) == 0;
  EXPECT_EQ(paths, 1);  // the host PATH is not in the view
  EXPECT_EQ(env::LookupPrefix("PATH="), "C:\\DOS;C:\\WINDOWS");
  EXPECT_EQ(env::LookupPrefix("TVX_SAMPLE"), "=caf\x82");  // the first entry that begins so
  EXPECT_EQ(env::LookupPrefix("NO_SUCH="), "");
  EXPECT_EQ(env::FreeEnvironmentBytes(), 65535u);
}

TEST_F(EnvTest, LookupByPrefixKeeps255Characters) {
  // 300 characters lie past the 255 that LookupPrefix returns; Get still gives all 300.
  setenv("TVX_SAMPLE2", std::string(300, 'x').c_str(), 1);
  env::InitEnvironment();
  EXPECT_EQ(env::LookupPrefix("TVX_SAMPLE2="), std::string(255, 'x'));
  EXPECT_EQ(env::Get("TVX_SAMPLE2")->size(), 300u);
}

}  // namespace
}  // namespace tvx::test
