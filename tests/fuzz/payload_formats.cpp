// Feeds arbitrary bytes to every reader of the program file's formats: the
// trailer search, the module loader, the map records and tail, the DISK.ID
// reader and the catalogue parser.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "install/library_format.h"
#include "start/message_format.h"
#include "start/payload_format.h"

// Runs one input through independent readers in turn, so bytes that one refuses still reach the
// next. Results are dropped, since only a crash or an uncaught exception counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  using namespace tvx;

  if (auto t = start::LocateTrailer(bytes, size)) {
    (void)start::ModuleRecordFitsCommentLine(t->trailer);
    // The offset comes from the input itself, and subspan is undefined for an offset beyond the
    // end, so it is compared with the size first.
    if (t->trailer.moduleOffset < size) {
      start::DecodedModule m;
      if (start::DecodeModule(bytes.subspan(t->trailer.moduleOffset), m) == start::kModuleOk)
        for (const auto& e : m.index) (void)start::MessageTextLines(m.text, e);
    }
  }
  // Decoding again from offset 0 reaches the module reader even when no trailer is found.
  start::DecodedModule m;
  if (start::DecodeModule(bytes, m) == start::kModuleOk)
    for (const auto& e : m.index) (void)start::MessageLinesValid(m.text, e);

  // The first condition keeps a whole record inside the data, and a shorter rest is skipped.
  for (size_t at = 0; at + install::kLibraryRecordSize <= size && at < 47 * 8; at += install::kLibraryRecordSize) {
    std::span<const uint8_t, install::kLibraryRecordSize> r(data + at, install::kLibraryRecordSize);
    auto rec = install::ParseLibraryRecord(r);
    (void)install::MethodOfFlags(rec.flags);
    (void)install::RecordNameTerminated(r);
  }
  if (auto tail = install::ParseMapTail(bytes)) {
    // With two disks d takes 0, 1, 2 and 3, so numbers outside 1 to 2 are tried too.
    for (unsigned d = 0; d <= tail->disks.size() + 1; ++d) (void)install::DiskPartEnd(tail->disks, d);
    install::LibraryMap map;
    map.tail = *tail;
    (void)install::SerializeLibraryMap(map);
  }
  (void)install::ParseDiskId(bytes);
  try {
    (void)start::ParseCatalogue(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const start::CatalogueError&) {
  }
  return 0;
}
