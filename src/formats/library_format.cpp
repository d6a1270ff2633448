#include "formats/library_format.h"

#include <algorithm>
#include <cstring>

#include "base/byte_fields.h"

namespace tvx::formats {

using base::Get16;
using base::Get32;
using base::GetCounted;
using base::Put16;
using base::Put32;
using base::PutCounted;
namespace rf = record_field;

LibraryRecord ParseLibraryRecord(std::span<const uint8_t, kLibraryRecordSize> b) {
  LibraryRecord r;
  r.signature = b[rf::kSignature];
  r.dataOffset = Get32(&b[rf::kDataOffset]);
  r.flags = b[rf::kFlags];
  const uint8_t* name = &b[rf::kName];
  r.name.assign(name, std::find(name, name + rf::kNameSize, uint8_t(0)));
  r.attributes = b[rf::kAttributes];
  r.packedSize = Get32(&b[rf::kPackedSize]);
  r.date = Get16(&b[rf::kDate]);
  r.time = Get16(&b[rf::kTime]);
  r.crc = Get16(&b[rf::kCrc]);
  r.unused30 = b[rf::kUnused30];
  r.disk = b[rf::kDisk];
  r.unused32 = b[rf::kUnused32];
  r.unpackedSize = Get32(&b[rf::kUnpackedSize]);
  std::copy_n(&b[rf::kGroups], 3, r.groups.begin());
  std::copy_n(&b[rf::kRequiredGroups], 3, r.requiredGroups.begin());
  r.targetDirectory = int16_t(Get16(&b[rf::kTargetDirectory]));
  r.queueMark = b[rf::kQueueMark];
  r.queuedState = b[rf::kQueuedState];
  return r;
}

void SerializeLibraryRecord(const LibraryRecord& r, std::span<uint8_t, kLibraryRecordSize> b) {
  std::fill(b.begin(), b.end(), uint8_t(0));
  b[rf::kSignature] = r.signature;
  Put32(&b[rf::kDataOffset], r.dataOffset);
  b[rf::kFlags] = r.flags;
  std::copy_n(r.name.begin(), std::min(r.name.size(), rf::kNameSize - 1), &b[rf::kName]);
  b[rf::kAttributes] = r.attributes;
  Put32(&b[rf::kPackedSize], r.packedSize);
  Put16(&b[rf::kDate], r.date);
  Put16(&b[rf::kTime], r.time);
  Put16(&b[rf::kCrc], r.crc);
  b[rf::kUnused30] = r.unused30;
  b[rf::kDisk] = r.disk;
  b[rf::kUnused32] = r.unused32;
  Put32(&b[rf::kUnpackedSize], r.unpackedSize);
  std::copy(r.groups.begin(), r.groups.end(), &b[rf::kGroups]);
  std::copy(r.requiredGroups.begin(), r.requiredGroups.end(), &b[rf::kRequiredGroups]);
  Put16(&b[rf::kTargetDirectory], uint16_t(r.targetDirectory));
  b[rf::kQueueMark] = r.queueMark;
  b[rf::kQueuedState] = r.queuedState;
}

bool RecordNameTerminated(std::span<const uint8_t, kLibraryRecordSize> b) {
  return std::memchr(&b[rf::kName], 0, rf::kNameSize) != nullptr;
}

codec::PackMethod MethodOfFlags(uint8_t flags) {
  if (flags & kFlagStored) return codec::PackMethod::Stored;
  if (flags & kFlagTree) return codec::PackMethod::Tree;
  if (flags & kFlagDictionary) return codec::PackMethod::Dictionary;
  return codec::PackMethod::None;
}

uint8_t MethodFlag(codec::PackMethod method) {
  switch (method) {
    case codec::PackMethod::Stored: return kFlagStored;
    case codec::PackMethod::Tree: return kFlagTree;
    case codec::PackMethod::Dictionary: return kFlagDictionary;
    case codec::PackMethod::None: break;
  }
  return 0;
}

ProductBlock ParseProductBlock(std::span<const uint8_t, kProductBlockSize> b) {
  ProductBlock p;
  p.name = GetCounted(b.subspan(0, 81));
  p.version = GetCounted(b.subspan(81, 81));
  p.scriptName = GetCounted(b.subspan(162, 81));
  p.diskCheck = b[243];
  p.mediaClass = b[244];
  std::copy_n(&b[245], 4, p.unused.begin());
  p.defaultDirectory = GetCounted(b.subspan(249, 14));
  return p;
}

void SerializeProductBlock(const ProductBlock& p, std::span<uint8_t, kProductBlockSize> b) {
  std::fill(b.begin(), b.end(), uint8_t(0));
  PutCounted(b.subspan(0, 81), p.name);
  PutCounted(b.subspan(81, 81), p.version);
  PutCounted(b.subspan(162, 81), p.scriptName);
  b[243] = p.diskCheck;
  b[244] = p.mediaClass;
  std::copy(p.unused.begin(), p.unused.end(), &b[245]);
  PutCounted(b.subspan(249, 14), p.defaultDirectory);
}

MapTemplates ParseMapTemplates(std::span<const uint8_t, kTemplateBlockSize> b) {
  return {GetCounted(b.subspan(0, 81)), GetCounted(b.subspan(81, 13)), GetCounted(b.subspan(94, 13))};
}

void SerializeMapTemplates(const MapTemplates& t, std::span<uint8_t, kTemplateBlockSize> b) {
  PutCounted(b.subspan(0, 81), t.diskLabel);
  PutCounted(b.subspan(81, 13), t.volumeLabel);
  PutCounted(b.subspan(94, 13), t.fileName);
}

std::string ParseDirectoryEntry(std::span<const uint8_t, kDirectoryEntrySize> b) { return GetCounted(b); }

void SerializeDirectoryEntry(std::string_view path, std::span<uint8_t, kDirectoryEntrySize> b) {
  PutCounted(b, path);
}

DiskEntry ParseDiskEntry(std::span<const uint8_t, kDiskEntrySize> b) {
  DiskEntry d;
  d.label = GetCounted(b.subspan(0, 83));
  d.volumeLabel = GetCounted(b.subspan(83, 26));
  d.start = Get32(&b[109]);
  d.unused = Get32(&b[113]);
  return d;
}

void SerializeDiskEntry(const DiskEntry& d, std::span<uint8_t, kDiskEntrySize> b) {
  std::fill(b.begin(), b.end(), uint8_t(0));
  PutCounted(b.subspan(0, 83), d.label);
  PutCounted(b.subspan(83, 26), d.volumeLabel);
  Put32(&b[109], d.start);
  Put32(&b[113], d.unused);
}

size_t MapTailSize(size_t directories, size_t disks) {
  return kProductBlockSize + kTemplateBlockSize + 2 + directories * kDirectoryEntrySize + 1 +
         std::max<size_t>(disks, 1) * kDiskEntrySize;
}

std::optional<MapTail> ParseMapTail(std::span<const uint8_t> bytes, size_t* consumed) {
  size_t pos = 0;
  auto take = [&](size_t n) -> std::optional<std::span<const uint8_t>> {
    if (pos + n > bytes.size()) return std::nullopt;
    auto s = bytes.subspan(pos, n);
    pos += n;
    return s;
  };
  MapTail tail;
  auto product = take(kProductBlockSize);
  auto templates = take(kTemplateBlockSize);
  auto dirCount = take(2);
  if (!product || !templates || !dirCount) return std::nullopt;
  tail.product = ParseProductBlock(product->first<kProductBlockSize>());
  tail.templates = ParseMapTemplates(templates->first<kTemplateBlockSize>());
  const unsigned d = Get16(dirCount->data());
  tail.directories.reserve(d);
  for (unsigned i = 0; i < d; ++i) {
    auto e = take(kDirectoryEntrySize);
    if (!e) return std::nullopt;
    tail.directories.push_back(ParseDirectoryEntry(e->first<kDirectoryEntrySize>()));
  }
  auto diskCount = take(1);
  if (!diskCount) return std::nullopt;
  tail.storedDiskCount = (*diskCount)[0];
  const unsigned k = std::max<unsigned>(tail.storedDiskCount, 1);
  for (unsigned i = 0; i < k; ++i) {
    std::array<uint8_t, kDiskEntrySize> entry{};
    size_t have = std::min(kDiskEntrySize, bytes.size() - std::min(pos, bytes.size()));
    std::copy_n(bytes.begin() + pos, have, entry.begin());
    pos += have;
    tail.disks.push_back(ParseDiskEntry(entry));
  }
  if (consumed) *consumed = pos;
  return tail;
}

std::vector<uint8_t> SerializeLibraryMap(const LibraryMap& map) {
  const auto& t = map.tail;
  const size_t disks = std::max<size_t>(t.disks.size(), 1);
  std::vector<uint8_t> out(MapRecordsEnd(map.records.size()) + MapTailSize(t.directories.size(), disks), 0);
  std::memcpy(out.data(), "\x05[PVM]", kMapTagSize);
  uint8_t* p = out.data() + kMapTagSize;
  for (const auto& r : map.records) {
    SerializeLibraryRecord(r, std::span<uint8_t, kLibraryRecordSize>(p, kLibraryRecordSize));
    p += kLibraryRecordSize;
  }
  SerializeProductBlock(t.product, std::span<uint8_t, kProductBlockSize>(p, kProductBlockSize));
  p += kProductBlockSize;
  SerializeMapTemplates(t.templates, std::span<uint8_t, kTemplateBlockSize>(p, kTemplateBlockSize));
  p += kTemplateBlockSize;
  Put16(p, uint16_t(t.directories.size()));
  p += 2;
  for (const auto& d : t.directories) {
    SerializeDirectoryEntry(d, std::span<uint8_t, kDirectoryEntrySize>(p, kDirectoryEntrySize));
    p += kDirectoryEntrySize;
  }
  *p++ = uint8_t(t.disks.empty() ? 1 : t.disks.size());
  for (size_t i = 0; i < disks; ++i) {
    DiskEntry blank;
    const DiskEntry& d = i < t.disks.size() ? t.disks[i] : blank;
    SerializeDiskEntry(d, std::span<uint8_t, kDiskEntrySize>(p, kDiskEntrySize));
    p += kDiskEntrySize;
  }
  return out;
}

LibraryFileTail ParseLibraryFileTail(std::span<const uint8_t, kLibraryFileTailSize> b) {
  return {Get32(&b[0]), Get32(&b[4]), Get32(&b[8])};
}

std::array<uint8_t, kLibraryFileTailSize> SerializeLibraryFileTail(const LibraryFileTail& t) {
  std::array<uint8_t, kLibraryFileTailSize> b{};
  Put32(&b[0], t.mapTailOffset);
  Put32(&b[4], t.unused);
  Put32(&b[8], t.mapOffset);
  return b;
}

std::string LibraryFileForDisk(std::string_view path, unsigned disk) {
  std::string out(path);
  char digits[4] = {char('0' + disk / 100 % 10), char('0' + disk / 10 % 10), char('0' + disk % 10), 0};
  size_t keep = out.size() >= 3 ? out.size() - 3 : 0;
  out.resize(keep);
  out += digits;
  return out;
}

uint32_t DiskPartEnd(const std::vector<DiskEntry>& disks, unsigned disk) {
  if (disk < 1 || disk >= disks.size()) return kUnlimitedPart;
  return disks[disk].start - disks[disk - 1].start;
}

std::string DiskIdText(std::string_view product, std::string_view version, std::string_view label) {
  std::string text;
  for (auto line : {product, version, label}) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::array<std::string, 3> ParseDiskId(std::span<const uint8_t> bytes) {
  std::array<std::string, 3> lines;
  const size_t n = std::min(bytes.size(), kDiskIdReadLimit);
  size_t line = 0;
  for (size_t i = 0; i < n && line < lines.size(); ++i) {
    uint8_t c = bytes[i];
    if (c == '\r' || c == '\n') {
      if (i + 1 < n && (bytes[i + 1] == '\r' || bytes[i + 1] == '\n') && bytes[i + 1] != c) ++i;
      ++line;
      continue;
    }
    lines[line] += char(c);
  }
  return lines;
}

}  // namespace tvx::formats
