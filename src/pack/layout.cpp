/*
 * Plans how a library is divided among disks of one capacity and prepares the texts that go with
 * it. LayOutDisks first settles the number of disks, since the size of the map on disk 1 depends
 * on it, then cuts the library into one part per disk and places each record in those parts. A
 * separate check finds disk prompts that would repeat a word of the label. Scripts get CR LF line
 * ends from a converter that remembers a CR between calls, and are then tested for line length.
 */
#include "pack/layout.h"

#include <algorithm>

#include "base/text_util.h"
#include "formats/library_format.h"

namespace tvx::pack {

DiskLayout LayOutDisks(const DiskLayoutInput& in) {
  uint64_t total = 0;
  for (uint64_t s : in.packedSizes) total += s;

  DiskLayout out;
  size_t k = std::max<size_t>(1, in.listedDisks);
  std::vector<uint64_t> room;  // capacity for library data, per disk
  // Each pass assumes k disks, sizes the map for them and counts the disks the data needs. If that
  // is more than k, the larger number is tried; k only grows, so the loop ends with a fit or an
  // error.
  for (;;) {
    if (k > 255) throw LayoutError("the library needs more than 255 disks of " + std::to_string(in.capacity) + " bytes");
    out.mapSize = formats::MapRecordsEnd(in.records) + formats::MapTailSize(in.directories, k) +
                  formats::kLibraryFileTailSize;
    const uint64_t fixed = in.programSize + in.otherFilesSize(1) + out.mapSize;
    if (fixed > in.capacity)
      throw LayoutError("disk 1 has no room: the program file (" + std::to_string(in.programSize) +
                        " bytes), the library map (" + std::to_string(out.mapSize) + ") and the disk's other files need more than the capacity of " +
                        std::to_string(in.capacity) + " bytes");
    room.assign(1, in.capacity - fixed);
    size_t needed = 1;
    uint64_t covered = room[0];
    // Also runs on for listed disks that get no data, so that each of the k disks has an entry in
    // room. Only disks reached while data is left raise needed.
    while (covered < total || room.size() < k) {
      unsigned m = unsigned(room.size() + 1);
      uint64_t id = in.otherFilesSize(m);
      // A disk after the first must have room for at least one byte, unlike disk 1, whose room may
      // be 0. Each added disk therefore brings the total nearer.
      if (id >= in.capacity)
        throw LayoutError("disk " + std::to_string(m) + " has no room for library data: its other files fill the capacity");
      room.push_back(in.capacity - id);
      if (covered < total) {
        covered += room.back();
        needed = room.size();
      }
      // needed is then 257, so the next pass throws the error about 255 disks.
      if (room.size() > 256) break;
    }
    if (needed <= k) break;
    k = needed;
  }
  room.resize(k);

  out.starts.resize(k);
  out.parts.resize(k);
  uint64_t at = 0;
  for (size_t m = 0; m < k; ++m) {
    out.starts[m] = at;
    // The last disk takes what is left. With a total of 2,000 and rooms of 600, 950 and 950, the
    // parts are 600, 950 and 450 and the starts 0, 600 and 1,550.
    out.parts[m] = m + 1 == k ? total - at : std::min(room[m], total - at);
    at += out.parts[m];
    if (out.starts[m] > 0xFFFFFFFFull)
      throw LayoutError("the library is too large: disk " + std::to_string(m + 1) + " would start beyond 4294967295 bytes");
    if (out.parts[m] > kMaxLibraryPosition)
      throw LayoutError("disk " + std::to_string(m + 1) + " would hold more than 2147483647 bytes of the library");
  }

  // Where each record starts: the disk whose part holds its first byte.
  out.recordDisk.resize(in.packedSizes.size());
  out.recordOffset.resize(in.packedSizes.size());
  uint64_t g = 0;
  size_t disk = 0;
  for (size_t i = 0; i < in.packedSizes.size(); ++i) {
    const uint64_t size = in.packedSizes[i];
    // Only a record with data moves on to the next disk. An empty one stays, and its offset may
    // equal the length of the part.
    if (size > 0)
      while (disk + 1 < k && g >= out.starts[disk] + out.parts[disk]) ++disk;
    out.recordDisk[i] = uint8_t(disk + 1);
    // With those same parts, a record at 700 of the whole library gets disk 2 and offset 100. The
    // limit on parts above keeps the value within 32 bits.
    out.recordOffset[i] = uint32_t(g - out.starts[disk]);
    // Every chunk the installer reads may cross at most one disk boundary.
    for (uint64_t c = g; c < g + size; c += kReadChunk) {
      const uint64_t end = std::min(c + kReadChunk, g + size);
      size_t first = 0, crossed = 0;
      // Only starts strictly inside the read count. The first one crossed belongs to the disk
      // whose part is too small, the one the message names.
      for (size_t m = 1; m < k; ++m)
        if (out.starts[m] > c && out.starts[m] < end && crossed++ == 0) first = m;
      if (crossed > 1)
        throw LayoutError("disk " + std::to_string(first + 1) + " holds only " + std::to_string(out.parts[first]) +
                          " bytes of the library: a read of " + std::to_string(kReadChunk) +
                          " bytes would cross two disk boundaries; raise the capacity");
    }
    g += size;
  }
  return out;
}

namespace {

// Bytes from 0x80 up count as letters, so a UTF-8 letter is not split.
bool IsLetter(char c) { return base::IsAsciiLetter(c) || base::IsDigit(c) || uint8_t(c) >= 0x80; }

// The word of letters and digits at the end of `text`, or at its start
// (anything around it, such as a line end or a full stop, passed over).
std::string_view LastLetterWord(std::string_view text) {
  while (!text.empty() && !IsLetter(text.back())) text.remove_suffix(1);
  size_t start = text.size();
  while (start > 0 && IsLetter(text[start - 1])) --start;
  return text.substr(start);
}

std::string_view FirstLetterWord(std::string_view text) {
  while (!text.empty() && !IsLetter(text.front())) text.remove_prefix(1);
  size_t end = 0;
  while (end < text.size() && IsLetter(text[end])) ++end;
  return text.substr(0, end);
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

// Returns the prompt as it would appear if it reads badly, otherwise an empty string. "Insert disk
// %1" with the label "Disk 2" is caught because "disk" stands on both sides of the joint. An empty
// label is always bad; a prompt without %1 never is.
std::string BadlyReadingPrompt(const std::vector<std::string>& promptLines, const std::string& label) {
  std::string prompt;
  for (const std::string& line : promptLines) prompt += (prompt.empty() ? "" : " ") + line;
  const size_t at = prompt.find("%1");
  if (at == std::string::npos) return {};
  const std::string shown = base::FoldWhite(label);
  const std::string_view before = LastLetterWord(std::string_view(prompt).substr(0, at));
  const std::string_view after = FirstLetterWord(std::string_view(prompt).substr(at + 2));
  const bool bad = shown.empty() || (!before.empty() && base::EqualsNoCase(FirstLetterWord(shown), before)) ||
                   (!after.empty() && base::EqualsNoCase(LastLetterWord(shown), after));
  if (!bad) return {};
  // Filled in before the label, so that a "%2" within the label stays as it is.
  ReplaceAll(prompt, "%2", "A");
  ReplaceAll(prompt, "%1", shown);
  return base::FoldWhite(prompt);
}

void DosLineEnds::Convert(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  for (uint8_t c : in) {
    // The flag outlives the call, so a CR at the end of one piece and an LF at the start of the
    // next still make one line end.
    const bool lfOfCrLf = afterCr_ && c == '\n';
    afterCr_ = c == '\r';
    if (lfOfCrLf) continue;
    if (c == '\r' || c == '\n') {
      out.push_back('\r');
      out.push_back('\n');
    } else {
      out.push_back(c);
    }
  }
}

std::vector<uint8_t> PrepareScript(const std::vector<uint8_t>& text, bool recordFollows) {
  std::vector<uint8_t> out;
  out.reserve(text.size() + text.size() / 16 + 4);
  DosLineEnds().Convert(text, out);
  // Lines as the installer splits them: up to CR or Ctrl-Z, the terminator
  // and the byte after it skipped.
  size_t line = 1, length = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' || out[i] == 26) {
      ++line;
      length = 0;
      ++i;
      continue;
    }
    // A line of 511 characters passes; the 512th throws.
    if (++length == 512)
      throw LayoutError("script line " + std::to_string(line) +
                        " is 512 characters or longer; the installer reads at most 511");
  }
  if (recordFollows) {
    // An unfinished last line is ended first, so that the two semicolons start a line of their
    // own. An empty script gets only the semicolons.
    if (!out.empty() && !(out.size() >= 2 && out[out.size() - 2] == '\r' && out.back() == '\n')) {
      out.push_back('\r');
      out.push_back('\n');
    }
    out.push_back(';');
    out.push_back(';');
  }
  return out;
}

}  // namespace tvx::pack
