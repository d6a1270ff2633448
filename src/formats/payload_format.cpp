/*
 * Converts the 48-byte trailer between bytes and fields, finds it near a file's end, and checks
 * block tags. LocateTrailer searches backwards for the marker, gathers the bytes around it into a
 * fixed buffer and hands that to ParseTrailer. ModuleRecordBytes cuts its record from
 * SerializeTrailer's output, so the comment-line check built on it tests exactly the bytes a
 * written trailer holds.
 */
#include "formats/payload_format.h"

#include <algorithm>
#include <cstring>

#include "base/byte_fields.h"

namespace tvx::formats {

namespace {

// Listed as separate characters, these arrays carry no terminating zero, which HasTag would
// otherwise compare too.
constexpr uint8_t kModuleTag[] = {5, '[', 'L', 'R', 'M', ']'};
constexpr uint8_t kScriptTag[] = {8, '[', 'S', 'C', 'R', 'I', 'P', 'T', ']'};
constexpr uint8_t kLibraryTag[] = {5, '[', 'P', 'V', 'L', ']'};
constexpr uint8_t kMapTag[] = {5, '[', 'P', 'V', 'M', ']'};

}  // namespace

PayloadTrailer ParseTrailer(std::span<const uint8_t, kTrailerSize> b) {
  PayloadTrailer t;
  t.moduleOffset = base::Get32(&b[0]);
  t.moduleNameLength = b[4];
  // The stored length can exceed the field: 200 gives a 14-character name, while moduleNameLength
  // keeps the raw 200.
  size_t nameLength = std::min<size_t>(b[4], kModuleNameSize);
  t.moduleName.assign(reinterpret_cast<const char*>(&b[5]), nameLength);
  t.markerLength = b[19];
  t.scriptOffset = base::Get32(&b[32]);
  t.mapTailOffset = base::Get32(&b[36]);
  t.libraryOffset = base::Get32(&b[40]);
  t.mapOffset = base::Get32(&b[44]);
  return t;
}

std::optional<LocatedTrailer> LocateTrailer(std::span<const uint8_t> tail, uint64_t fileSize) {
  const size_t m = kTrailerMarker.size();
  // Guards both unsigned subtractions below: an oversized tail would wrap tailStart, a tiny one
  // the loop's start.
  if (tail.size() > fileSize || tail.size() < m) return std::nullopt;
  const uint64_t tailStart = fileSize - tail.size();
  const uint64_t lowest = fileSize > kTrailerSearchWindow ? fileSize - kTrailerSearchWindow : 0;
  // Search from the highest start position downwards; the first match wins.
  for (size_t i = tail.size() - m + 1; i-- > 0;) {
    // Positions only fall from here, so the search can stop: in a 5000-byte file, no marker
    // beginning before 2952 counts.
    if (tailStart + i < lowest) break;
    if (std::memcmp(&tail[i], kTrailerMarker.data(), m) != 0) continue;
    // The marker sits at trailer offset 20; gather the 48 bytes around it.
    std::array<uint8_t, kTrailerSize> bytes{};
    const int64_t start = int64_t(tailStart + i) - 20;
    for (size_t k = 0; k < kTrailerSize; ++k) {
      // Signed, because a marker at file position 5 puts the start at -15; at least the first 15
      // bytes then stay 0, and trailerStart is reported as 0.
      int64_t pos = start + int64_t(k) - int64_t(tailStart);
      if (pos >= 0 && pos < int64_t(tail.size())) bytes[k] = tail[size_t(pos)];
    }
    LocatedTrailer found;
    found.trailer = ParseTrailer(bytes);
    found.trailerStart = start < 0 ? 0 : uint64_t(start);
    found.markerLengthPos = tailStart + i > 0 ? tailStart + i - 1 : 0;
    return found;
  }
  return std::nullopt;
}

std::array<uint8_t, kTrailerSize> SerializeTrailer(const PayloadTrailer& t) {
  std::array<uint8_t, kTrailerSize> b{};
  base::Put32(&b[0], t.moduleOffset);
  b[4] = kModuleNameSize;
  for (size_t i = 0; i < kModuleNameSize; ++i)
    b[5 + i] = i < t.moduleName.size() ? uint8_t(t.moduleName[i]) : uint8_t(' ');
  b[19] = uint8_t(kTrailerMarker.size());
  std::memcpy(&b[20], kTrailerMarker.data(), kTrailerMarker.size());
  base::Put32(&b[32], t.scriptOffset);
  base::Put32(&b[36], t.mapTailOffset);
  base::Put32(&b[40], t.libraryOffset);
  base::Put32(&b[44], t.mapOffset);
  return b;
}

std::span<const uint8_t> TagBytes(BlockTag tag) {
  switch (tag) {
    case BlockTag::Module: return kModuleTag;
    case BlockTag::Script: return kScriptTag;
    case BlockTag::Library: return kLibraryTag;
    case BlockTag::Map: return kMapTag;
  }
  return {};
}

bool HasTag(std::span<const uint8_t> bytes, BlockTag tag) {
  auto want = TagBytes(tag);
  return bytes.size() >= want.size() && std::equal(want.begin(), want.end(), bytes.begin());
}

void ScrambleScript(std::span<uint8_t> bytes) {
  for (uint8_t& b : bytes) b ^= kScriptKey;
}

std::array<uint8_t, kModuleRecordSize> ModuleRecordBytes(const PayloadTrailer& trailer) {
  auto all = SerializeTrailer(trailer);
  std::array<uint8_t, kModuleRecordSize> record;
  std::copy_n(all.begin(), kModuleRecordSize, record.begin());
  return record;
}

bool ModuleRecordFitsCommentLine(const PayloadTrailer& trailer) {
  for (uint8_t b : ModuleRecordBytes(trailer)) {
    uint8_t plain = b ^ kScriptKey;
    // Under the key 0xA7, CR comes from a stored 0xAA and Ctrl-Z from 0xBD, so a module offset of
    // 0x12AA fails.
    if (plain == 13 || plain == 26) return false;
  }
  return true;
}

}  // namespace tvx::formats
