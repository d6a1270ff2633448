// DOS attributes of host files as the building tool reads and writes them:
// the same owner write bit and user.DOSATTRIB text as the DOS file layer.

#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include "platform/host_attributes.h"
#include "support/harness.h"

namespace tvx::test {
namespace {

using platform::ReadHostDosAttributes;
using platform::WriteHostDosAttributes;

std::string Stored(const fs::path& p) {
  char text[16];
  ssize_t n = getxattr(p.c_str(), "user.DOSATTRIB", text, sizeof text);
  return n < 0 ? "-" : std::string(text, size_t(n));
}

TEST(HostAttributes, RoundTripThroughWriteBitAndStoredText) {
  TempDir tmp;
  const fs::path f = tmp / "F.BIN";
  WriteFile(f, "x");
  EXPECT_EQ(ReadHostDosAttributes(f.string()), 0x20);
  const bool xattrs = setxattr(f.c_str(), "user.DOSATTRIB", "0x06", 4, 0) == 0;
  if (xattrs) {
    EXPECT_EQ(ReadHostDosAttributes(f.string()), 0x06);
  }

  ASSERT_TRUE(WriteHostDosAttributes(f.string(), 0x23));
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH), 0u);
  EXPECT_EQ(ReadHostDosAttributes(f.string()), xattrs ? 0x23 : 0x21);
  if (xattrs) {
    EXPECT_EQ(Stored(f), "0x22");
  }

  // Changing the stored attributes of a read-only file, then clearing it.
  ASSERT_TRUE(WriteHostDosAttributes(f.string(), 0x24));
  ASSERT_TRUE(WriteHostDosAttributes(f.string(), 0x20));
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(ReadHostDosAttributes(f.string()), 0x20);

  // A text that is not "0x…" reads as archive alone.
  if (xattrs) {
    ASSERT_EQ(setxattr(f.c_str(), "user.DOSATTRIB", "22", 2, 0), 0);
    EXPECT_EQ(ReadHostDosAttributes(f.string()), 0x20);
  }

  EXPECT_EQ(ReadHostDosAttributes((tmp / "MISSING").string()), 0x20);
  EXPECT_FALSE(WriteHostDosAttributes((tmp / "MISSING").string(), 0x20));
}

}  // namespace
}  // namespace tvx::test
