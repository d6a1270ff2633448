#include "platform/host_attributes.h"

#include <fcntl.h>

#include "platform/dos_internal.h"

namespace tvx::platform {

namespace {

using dos::detail::Fd;

// The file open for the attribute calls: for reading where the owner may,
// else as a bare path.
Fd OpenForAttributes(const std::string& hostPath, struct stat& st) {
  Fd fd(open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) fd.Reset(open(hostPath.c_str(), O_PATH | O_CLOEXEC));
  if (fd.valid() && fstat(fd.get(), &st) != 0) fd.Reset();
  return fd;
}

}  // namespace

uint8_t ReadHostDosAttributes(const std::string& hostPath) {
  struct stat st;
  Fd fd = OpenForAttributes(hostPath, st);
  if (!fd.valid()) return dos::kAttrArchive;
  return dos::detail::AttributesOf(st, dos::detail::ReadStoredAttributes(fd.get()));
}

bool WriteHostDosAttributes(const std::string& hostPath, uint8_t attributes) {
  struct stat st;
  Fd fd = OpenForAttributes(hostPath, st);
  return fd.valid() && dos::detail::WriteAttributes(fd.get(), st, attributes) == dos::kOk;
}

}  // namespace tvx::platform
