#include "platform/host_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>
#include <cstdlib>

namespace tvx::platform {

namespace {
constexpr const char* kAttrName = "user.DOSATTRIB";
constexpr uint8_t kReadOnly = 0x01, kKeptInXattr = 0x02 | 0x04 | 0x20;
}  // namespace

uint8_t ReadHostDosAttributes(const std::string& hostPath) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return 0x20;
  uint8_t attr = 0x20;
  char text[64];
  ssize_t n = getxattr(hostPath.c_str(), kAttrName, text, sizeof text - 1);
  if (n > 0) {
    text[n] = 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 16);
    if (end != text) attr = uint8_t(v) & kKeptInXattr;
  }
  if (!(st.st_mode & S_IWUSR)) attr |= kReadOnly;
  return attr;
}

bool WriteHostDosAttributes(const std::string& hostPath, uint8_t attributes) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  // Extended attributes can be changed only while the file is writable.
  if (!(mode & S_IWUSR)) chmod(hostPath.c_str(), mode | S_IWUSR);
  uint8_t kept = attributes & kKeptInXattr;
  if (kept != 0x20) {
    char text[8];
    int len = std::snprintf(text, sizeof text, "0x%x", kept);
    setxattr(hostPath.c_str(), kAttrName, text, size_t(len), 0);  // best effort
  } else {
    removexattr(hostPath.c_str(), kAttrName);
  }
  if (attributes & kReadOnly) mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
  else mode |= S_IWUSR;
  return chmod(hostPath.c_str(), mode) == 0;
}

}  // namespace tvx::platform
