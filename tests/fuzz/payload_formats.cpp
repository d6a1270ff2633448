// Feeds arbitrary bytes to every reader of the program file's formats: the
// trailer search, the module loader, the map records and tail, the DISK.ID
// reader and the catalogue parser.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/library_format.h"
#include "formats/message_format.h"
#include "formats/payload_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  using namespace tvx;

  // Input without a trailer skips this block. With one, the module it points at is decoded from
  // its offset to the end of the input.
  if (auto t = formats::LocateTrailer(bytes, size)) {
    (void)formats::ModuleRecordFitsCommentLine(t->trailer);
    // The offset comes from the input, and subspan with an offset beyond the end is undefined, so
    // it is compared with the size first.
    if (t->trailer.moduleOffset < size) {
      formats::DecodedModule m;
      if (formats::DecodeModule(bytes.subspan(t->trailer.moduleOffset), m) == formats::kModuleOk)
        for (const auto& e : m.index) (void)formats::MessageTextLines(m.text, e);
    }
  }
  formats::DecodedModule m;
  // The whole input is also tried as a module, so the decoder is reached without a trailer in
  // front.
  if (formats::DecodeModule(bytes, m) == formats::kModuleOk)
    for (const auto& e : m.index) (void)formats::MessageLinesValid(m.text, e);

  // The first condition keeps each fixed-size view inside the input; a shorter rest is left out.
  for (size_t at = 0; at + formats::kLibraryRecordSize <= size && at < 47 * 8; at += formats::kLibraryRecordSize) {
    std::span<const uint8_t, formats::kLibraryRecordSize> r(data + at, formats::kLibraryRecordSize);
    auto rec = formats::ParseLibraryRecord(r);
    (void)formats::MethodOfFlags(rec.flags);
    (void)formats::RecordNameTerminated(r);
  }
  if (auto tail = formats::ParseMapTail(bytes)) {
    // With two disks d runs from 0 to 3, past the count as well.
    for (unsigned d = 0; d <= tail->disks.size() + 1; ++d) (void)formats::DiskPartEnd(tail->disks, d);
    formats::LibraryMap map;
    map.tail = *tail;
    (void)formats::SerializeLibraryMap(map);
  }
  (void)formats::ParseDiskId(bytes);
  // Only CatalogueError counts as a normal refusal; another exception type leaves the function and
  // ends the fuzz run.
  try {
    (void)formats::ParseCatalogue(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const formats::CatalogueError&) {
  }
  return 0;
}
