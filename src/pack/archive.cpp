/*
 * Takes apart an installer program file or a separate library file and notes what deviates from
 * the expected layout as text in faults, going on where the rest can still be read. The
 * constructor looks for a trailer near the file's end: with one, ReadProgramFile goes through
 * module, script and library; without one, a file whose extension is three digits is read as a
 * library. Both ways lead to ReadMap, which needs libraryFile, mapOffset and mapTailOffset set
 * beforehand. For a separate library FindDiskFiles then pairs disk numbers with files, and
 * OpenRecord uses the map and those files to stream one record's packed bytes across disk
 * boundaries.
 */
#include "pack/archive.h"

#include <algorithm>
#include <cstdio>

#include "base/byte_fields.h"
#include "base/text_util.h"

namespace tvx::pack {

namespace {

// The result is shorter than count when the file ends first, so callers must look at its size or
// let a tag check fail on it.
std::vector<uint8_t> ReadAt(std::ifstream& in, uint64_t pos, uint64_t count) {
  std::vector<uint8_t> buf(static_cast<size_t>(count));
  // An earlier read that hit the end of the file leaves the stream in a failed state, in which
  // seekg and read would do nothing.
  in.clear();
  in.seekg(std::streamoff(pos));
  in.read(reinterpret_cast<char*>(buf.data()), std::streamsize(count));
  buf.resize(size_t(std::max<std::streamsize>(0, in.gcount())));
  return buf;
}

// A file in `dir` named `name` without regard to case.
std::optional<fs::path> FindInFolder(const fs::path& dir, const std::string& name) {
  // With the error_code overloads a folder that is missing or unreadable ends the loop instead of
  // throwing, and counts as holding no match.
  std::error_code ec;
  std::vector<fs::path> hits;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2) && base::AsciiLowerText(it->path().filename().string()) == base::AsciiLowerText(name)) hits.push_back(it->path());
  }
  if (hits.empty()) return std::nullopt;
  // Several names may differ in case alone on some file systems; sorting makes the choice
  // independent of the order in which the folder lists them.
  std::sort(hits.begin(), hits.end());
  return hits.front();
}

// The lines of a script as the installer splits and trims them.
class ScriptLines {
 public:
  // Feeds plain text that starts at text position `at`.
  void Feed(const uint8_t* p, size_t n, uint64_t at) {
    // Line text, length and the pending skip stay in the members between calls, so a line or its
    // two-byte ending may be split over two pieces.
    for (size_t i = 0; i < n; ++i, ++at) {
      uint8_t c = p[i];
      if (skipNext_) {
        skipNext_ = false;
        continue;
      }
      if (c == 13 || c == 26) {
        EndLine();
        skipNext_ = true;
        continue;
      }
      if (length_ == 0) lineStart_ = at;
      // The stored text is capped at 600 characters while length_ counts on: a line of 700 is
      // still reported as long, but its content is judged by the first 600.
      if (line_.size() < 600) line_ += char(c);
      ++length_;
    }
  }
  void Finish() {
    // Counts a last line without an ending; text that closes with a line ending gets no extra
    // empty line.
    if (length_ > 0) EndLine();
  }
  size_t count = 0;
  // Line numbers, counted from 1, of lines with 512 characters or more.
  std::vector<size_t> longLines;
  // Text position from which the bytes belong to the module record.
  uint64_t recordFrom = UINT64_MAX;
  // Set once a line that reaches into the record has something left after leading white space and
  // everything from ";;" on are cut off.
  bool recordMakesLine = false;

 private:
  void EndLine() {
    ++count;
    if (length_ >= 512) longLines.push_back(count);
    // The sum is the position just behind the line's last character. A line at 100 with length 10
    // and recordFrom 105 gives 110 > 105, so part of it lies in the record; with the default
    // recordFrom the test cannot succeed.
    if (length_ > 0 && lineStart_ + length_ > recordFrom) {
      std::string_view t(line_);
      size_t b = t.find_first_not_of(" \t\n\v\f\r");
      t = b == std::string_view::npos ? std::string_view() : t.substr(b);
      t = t.substr(0, t.find(";;"));
      if (t.find_first_not_of(" \t\n\v\f\r") != std::string_view::npos) recordMakesLine = true;
    }
    line_.clear();
    length_ = 0;
  }
  std::string line_;
  size_t length_ = 0;
  uint64_t lineStart_ = 0;
  bool skipNext_ = false;
};

}  // namespace

// Unpacks a DOS date: years since 1980 in the top 7 bits, then 4 bits of month and 5 of day.
// 0x1F18 gives 15, 8 and 24, hence "1995-08-24". Values are not range checked, so 0 prints as
// "1980-00-00".
std::string FormatDate(uint16_t d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 1980 + (d >> 9), (d >> 5) & 15, d & 31);
  return buf;
}

// Unpacks a DOS time: 5 bits of hours, 6 of minutes, 5 of seconds in steps of two. 0x6CB5 gives
// 13, 37 and 21, hence "13:37:42".
std::string FormatTime(uint16_t t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t >> 11, (t >> 5) & 63, (t & 31) * 2);
  return buf;
}

Archive::Archive(const fs::path& path) : file(path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  if (!in || !fs::is_regular_file(path, ec)) {
    faults.push_back(path.string() + ": cannot open");
    return;
  }
  fileSize = fs::file_size(path);
  // A file smaller than the search window is read whole, which also keeps the subtraction below
  // from wrapping.
  size_t tailSize = size_t(std::min<uint64_t>(fileSize, formats::kTrailerReadSize));
  std::vector<uint8_t> tail = ReadAt(in, fileSize - tailSize, tailSize);
  trailer = formats::LocateTrailer(tail, fileSize);
  if (trailer) {
    ReadProgramFile(in);
    return;
  }
  std::string ext = path.extension().string();
  // The extension includes its dot, so four characters mean a dot and three digits, as in ".001".
  if (ext.size() == 4 && std::all_of(ext.begin() + 1, ext.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    library = LibraryKind::Separate;
    libraryFile = path;
  } else {
    faults.push_back(path.string() + ": no trailer marker \"934730434875\" in the last 2048 bytes");
    return;
  }
  // ReadLibraryFile subtracts the tail size from the file size without a check of its own, so this
  // test has to come first.
  if (fileSize < formats::kLibraryFileTailSize) {
    faults.push_back(path.string() + ": too short for a library file");
    library = LibraryKind::None;
    return;
  }
  ReadLibraryFile(in, fileSize);
}

// The order matters: ReadScript takes the script's end from the library kind, so the kind is
// settled before it runs, and the map is read last. Faults in the trailer's own fields are noted
// without stopping.
void Archive::ReadProgramFile(std::ifstream& in) {
  const auto& t = trailer->trailer;
  const std::string where = file.string() + ": trailer: ";
  if (trailer->trailerStart + formats::kTrailerSize != fileSize)
    faults.push_back(where + "the trailer does not end the file (" +
                     std::to_string(fileSize - trailer->trailerStart - formats::kTrailerSize) + " bytes follow it)");
  if (t.moduleNameLength != formats::kModuleNameSize)
    faults.push_back(where + "module name length " + std::to_string(t.moduleNameLength) + ", expected 14");
  if (t.markerLength != formats::kTrailerMarker.size())
    faults.push_back(where + "marker length " + std::to_string(t.markerLength) + ", expected 12");
  if (t.moduleName.starts_with("[IML"))
    faults.push_back(where + "module name begins with \"[IML\" (error 2230)");
  ReadModule(in);

  // The library inside the program file.
  if (t.libraryOffset != 0) {
    // The library counts as being in the program only when both tags are there. If either is
    // missing, the kind stays unset and the search for a separate library below still takes place.
    auto lib = ReadAt(in, t.libraryOffset, 6);
    auto map = ReadAt(in, t.mapOffset, 6);
    if (!formats::HasTag(lib, formats::BlockTag::Library))
      faults.push_back(where + "library offset " + std::to_string(t.libraryOffset) + " holds no [PVL] tag");
    else if (!formats::HasTag(map, formats::BlockTag::Map))
      faults.push_back(where + "map offset " + std::to_string(t.mapOffset) + " holds no [PVM] tag");
    else
      library = LibraryKind::InProgram;
  }
  ReadScript(in);
  if (library == LibraryKind::InProgram) {
    libraryFile = file;
    mapOffset = t.mapOffset;
    mapTailOffset = t.mapTailOffset;
    if (t.mapOffset < uint64_t(t.libraryOffset) + formats::kLibraryTagSize)
      faults.push_back(where + "the map lies before the library data");
    ReadMap(in, trailer->trailerStart);
    // There is just one file here, so OpenRecord turns down a record that claims to start on disk
    // 2 or higher.
    diskFiles.assign(1, file);
    return;
  }
  // A separate library beside the program file.
  std::error_code ec;
  // A bare file name has an empty parent path, which cannot be listed; "." stands for the current
  // folder.
  fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  std::vector<fs::path> found;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2) && base::AsciiLowerText(it->path().extension().string()) == ".001") found.push_back(it->path());
  }
  if (found.empty()) return;
  // If several files end in ".001", the first in path order is taken.
  std::sort(found.begin(), found.end());
  library = LibraryKind::Separate;
  libraryFile = found.front();
  std::ifstream lib(libraryFile, std::ios::binary);
  uint64_t size = fs::file_size(libraryFile, ec);
  // On failure file_size returns the largest value of its type, which would pass the size test, so
  // ec has to be tested as well.
  if (!lib || ec || size < formats::kLibraryFileTailSize) {
    faults.push_back(libraryFile.string() + ": cannot read the library file");
    library = LibraryKind::None;
    return;
  }
  ReadLibraryFile(lib, size);
}

// The size is passed in because the library may be another file than the one fileSize describes.
// It must be at least the tail size, which both callers check. The map may reach up to where the
// tail begins.
void Archive::ReadLibraryFile(std::ifstream& in, uint64_t size) {
  auto t = ReadAt(in, size - formats::kLibraryFileTailSize, formats::kLibraryFileTailSize);
  auto lt = formats::ParseLibraryFileTail(std::span<const uint8_t, formats::kLibraryFileTailSize>(t.data(), t.size()));
  mapOffset = lt.mapOffset;
  mapTailOffset = lt.mapTailOffset;
  ReadMap(in, size - formats::kLibraryFileTailSize);
  FindDiskFiles();
}

void Archive::ReadModule(std::ifstream& in) {
  const uint32_t at = trailer->trailer.moduleOffset;
  const std::string where = file.string() + ": module at " + std::to_string(at) + ": ";
  // An offset behind the end of the file gives 0 bytes instead of a wrapped difference, and
  // DecodeModule then judges the empty block.
  uint64_t avail = at < fileSize ? fileSize - at : 0;
  // Reads the header and at most two stretches of 65535 bytes behind it, less where the file ends
  // sooner.
  auto block = ReadAt(in, at, std::min<uint64_t>(avail, formats::kModuleHeaderSize + 65535 + 65535));
  formats::DecodedModule m;
  moduleStatus = formats::DecodeModule(block, m);
  switch (moduleStatus) {
    case formats::kModuleBadTag:
      faults.push_back(where + "no [LRM] tag (error 2231)");
      return;
    case formats::kModuleShortIndex:
      faults.push_back(where + "the index is shorter than announced (error 2232)");
      return;
    case formats::kModuleBadText:
      faults.push_back(where + "the text does not decode or its CRC differs (error 2233)");
      // A module with bad text is kept as far as it was decoded, while the two cases above leave
      // the member untouched. The field checks below are skipped in all three.
      module = std::move(m);
      return;
    default: break;
  }
  auto head = std::span<const uint8_t, formats::kModuleHeaderSize>(block.data(), formats::kModuleHeaderSize);
  if (head[0] != 5) faults.push_back(where + "tag length byte " + std::to_string(head[0]) + ", expected 5");
  if (!base::CountedFits(head.subspan(6, formats::kLanguageFieldSize)))
    faults.push_back(where + "the language name is longer than its field");
  if (!base::CountedFits(head.subspan(47, formats::kBannerFieldSize)))
    faults.push_back(where + "the banner is longer than its field");
  if (m.header.indexLength % formats::kIndexEntrySize)
    faults.push_back(where + "index length " + std::to_string(m.header.indexLength) + " is not a multiple of 4");
  if (m.text.size() != m.header.unpackedLength)
    faults.push_back(where + "the text decodes to " + std::to_string(m.text.size()) + " bytes, the header says " +
                     std::to_string(m.header.unpackedLength));
  if (m.index.size() < formats::kRequiredMessages)
    faults.push_back(where + std::to_string(m.index.size()) + " messages; the installer uses 222");
  for (size_t i = 0; i < m.index.size(); ++i)
    if (!formats::MessageLinesValid(m.text, m.index[i]))
      faults.push_back(where + "message " + std::to_string(i) + " runs past the end of the text");
  // The module is kept even when the checks above found faults; moduleStatus and faults tell how
  // far it can be relied on.
  module = std::move(m);
}

// An offset of 0 means the program carries no script, which is not a fault. The library kind must
// already be settled, as it decides where the script ends.
void Archive::ReadScript(std::ifstream& in) {
  const auto& t = trailer->trailer;
  if (t.scriptOffset == 0) return;
  const std::string where = file.string() + ": script at " + std::to_string(t.scriptOffset) + ": ";
  auto tag = ReadAt(in, t.scriptOffset, 9);
  if (!formats::HasTag(tag, formats::BlockTag::Script)) {
    faults.push_back(where + "no [SCRIPT] tag");
    return;
  }
  scriptInProgram = true;
  scriptStart = uint64_t(t.scriptOffset) + 9;
  // The script has no length of its own: it runs up to the library data or, without a library in
  // the program, to the trailer's marker length field. In that second case the text takes in the
  // start of the trailer.
  const uint64_t end = library == LibraryKind::InProgram ? t.libraryOffset : trailer->markerLengthPos;
  if (end < scriptStart) {
    faults.push_back(where + "the script would end before it begins");
    return;
  }
  scriptLength = end - scriptStart;
  ScriptLines lines;
  // Turns a file position into a text position, the unit ScriptLines works in. With the tag at
  // 5000 the script starts at 5009, and a trailer at 9009 gives 4000.
  if (library != LibraryKind::InProgram) lines.recordFrom = trailer->trailerStart - scriptStart;
  in.clear();
  in.seekg(std::streamoff(scriptStart));
  std::vector<uint8_t> piece(4095);
  // Works through the text in pieces of up to 4095 bytes: 9000 bytes make 4095, 4095 and 810. The
  // running total done doubles as the text position of the next piece.
  for (uint64_t done = 0; done < scriptLength;) {
    size_t want = size_t(std::min<uint64_t>(piece.size(), scriptLength - done));
    in.read(reinterpret_cast<char*>(piece.data()), std::streamsize(want));
    size_t got = size_t(in.gcount());
    formats::UnscrambleScript(std::span(piece.data(), got));
    lines.Feed(piece.data(), got, done);
    done += got;
    // What was read has been fed already. Without the break a read that yields nothing would leave
    // done unchanged and the loop would not end.
    if (got < want) {
      faults.push_back(where + "the script text runs past the end of the file");
      break;
    }
  }
  lines.Finish();
  scriptLines = lines.count;
  for (size_t l : lines.longLines)
    faults.push_back(where + "line " + std::to_string(l) + " is 512 characters or longer");
  if (lines.recordMakesLine)
    faults.push_back(where + "the module record behind the script makes a script line of its own");
}

// Limit is the file position the map must not pass. An early return leaves mapLoaded false, which
// tells FindDiskFiles that there is no disk table to go by.
void Archive::ReadMap(std::ifstream& in, uint64_t limit) {
  const std::string where = libraryFile.string() + ": map at " + std::to_string(mapOffset) + ": ";
  auto tag = ReadAt(in, mapOffset, formats::kMapTagSize);
  if (!formats::HasTag(tag, formats::BlockTag::Map)) {
    faults.push_back(where + "no [PVM] tag");
    return;
  }
  // These two tests also keep the unsigned differences below, for the record area and the tail's
  // size, from wrapping.
  if (mapTailOffset < uint64_t(mapOffset) + formats::kMapTagSize || mapTailOffset > limit) {
    faults.push_back(where + "map tail offset " + std::to_string(mapTailOffset) + " lies outside the map");
    return;
  }
  const uint64_t area = mapTailOffset - mapOffset - formats::kMapTagSize;
  if (area % formats::kLibraryRecordSize)
    faults.push_back(where + "the record area of " + std::to_string(area) + " bytes is not a whole number of records");
  const uint32_t n = formats::RecordCount(mapOffset, mapTailOffset);
  if (n == 0) faults.push_back(where + "the map holds no records (script error 49)");
  auto records = ReadAt(in, uint64_t(mapOffset) + formats::kMapTagSize, uint64_t(n) * formats::kLibraryRecordSize);
  // A short read must stop here, since the loop below forms a span of full record size for each of
  // the n records.
  if (records.size() < uint64_t(n) * formats::kLibraryRecordSize) {
    faults.push_back(where + "the records run past the end of the file");
    return;
  }
  map.records.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    std::span<const uint8_t, formats::kLibraryRecordSize> r(records.data() + size_t(i) * formats::kLibraryRecordSize,
                                                             formats::kLibraryRecordSize);
    map.records.push_back(formats::ParseLibraryRecord(r));
    if (!formats::RecordNameTerminated(r))
      faults.push_back(where + "record " + std::to_string(i) + ": the name field holds no terminating zero");
  }
  // Upper bound for the read: a tail with 65535 directories and 255 disks, plus one disk entry.
  // The space up to limit usually caps it much sooner.
  const uint64_t maxTail = formats::MapTailSize(65535, 255) + formats::kDiskEntrySize;
  auto tailBytes = ReadAt(in, mapTailOffset, std::min<uint64_t>(maxTail, limit - mapTailOffset));
  auto tail = formats::ParseMapTail(tailBytes);
  if (!tail) {
    faults.push_back(where + "the product block and tables behind the records run past the map's end");
    return;
  }
  // With a stored count of 0 the single entry may read whatever follows.
  if (tail->storedDiskCount != 0 &&
      formats::MapTailSize(tail->directories.size(), tail->disks.size()) > tailBytes.size())
    faults.push_back(where + "the disk table runs past the map's end");
  // Length bytes that claim more than their fields hold.
  auto fits = [&](size_t off, size_t len, const char* what) {
    // A field that is not wholly within the bytes read is passed over, since taking a subspan
    // beyond them would be undefined.
    if (off + len <= tailBytes.size() && !base::CountedFits(std::span(tailBytes).subspan(off, len)))
      faults.push_back(where + what + " is longer than its field");
  };
  fits(0, 81, "the product name");
  fits(81, 81, "the product version");
  fits(162, 81, "the script file name");
  fits(249, 14, "the default directory");
  for (size_t d = 0; d < tail->directories.size(); ++d)
    fits(formats::kProductBlockSize + formats::kTemplateBlockSize + 2 + d * formats::kDirectoryEntrySize,
         formats::kDirectoryEntrySize, ("directory entry " + std::to_string(d + 1)).c_str());
  // The disk entries start one byte behind the last directory entry. Within an entry the label
  // takes bytes 0 to 82 and the volume label bytes 83 to 108.
  const size_t disksAt = formats::kProductBlockSize + formats::kTemplateBlockSize + 2 +
                         tail->directories.size() * formats::kDirectoryEntrySize + 1;
  if (tail->storedDiskCount != 0)
    for (size_t k = 0; k < tail->disks.size(); ++k) {
      fits(disksAt + k * formats::kDiskEntrySize, 83, ("the label of disk " + std::to_string(k + 1)).c_str());
      fits(disksAt + k * formats::kDiskEntrySize + 83, 26,
           ("the volume label of disk " + std::to_string(k + 1)).c_str());
    }
  map.tail = std::move(*tail);
  // Set only here, after records and tail have both been stored.
  mapLoaded = true;
}

void Archive::FindDiskFiles() {
  // Slot m - 1 belongs to disk m; disk 1 is the library file itself, and stays the only entry when
  // no map was loaded.
  diskFiles.assign(1, libraryFile);
  if (!mapLoaded) return;
  const fs::path dir = libraryFile.parent_path().empty() ? fs::path(".") : libraryFile.parent_path();
  const std::string base = libraryFile.filename().string();
  std::vector<fs::path> siblings;
  std::error_code ec;
  fs::path parent = fs::absolute(dir, ec).parent_path();
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_directory(e2)) siblings.push_back(it->path());
  }
  // Sorted so that the same folder wins on every run when several hold a file of the wanted name.
  std::sort(siblings.begin(), siblings.end());
  for (size_t m = 2; m <= map.tail.disks.size(); ++m) {
    std::string name = formats::LibraryFileForDisk(base, unsigned(m));
    std::optional<fs::path> hit = FindInFolder(dir, name);
    // The library's own folder comes first; the other folders are searched only while nothing was
    // found.
    for (size_t s = 0; !hit && s < siblings.size(); ++s) hit = FindInFolder(siblings[s], name);
    // Pushed even when empty, because skipping a missing disk would shift the files of all later
    // ones.
    diskFiles.push_back(hit);
  }
}

// In a program file a record's offset counts from behind the library's 6-byte tag: library at
// 20000 and offset 100 give 20106. In a separate library it is already a file position.
uint64_t Archive::DataStart(const formats::LibraryRecord& r) const {
  if (library == LibraryKind::InProgram) return uint64_t(trailer->trailer.libraryOffset) + 6 + r.dataOffset;
  return r.dataOffset;
}

// The position at which a disk's packed data stops. The map follows the data in a program file and
// on disk 1; later disks take their end from the disk table.
uint64_t Archive::PartEnd(unsigned disk) const {
  if (library == LibraryKind::InProgram || disk == 1) return mapOffset;
  return formats::DiskPartEnd(map.tail.disks, disk);
}

// The returned source fills a buffer and gives the number of bytes read, or -1 on every call if
// the first disk's file is unavailable. It keeps a pointer to this archive and a reference to
// problems, so both must outlive it. The index must be below the number of records, as it is not
// checked.
PackedSource Archive::OpenRecord(size_t index, std::vector<std::string>& problems) {
  struct Reader {
    std::ifstream in;
    unsigned disk = 0;
    uint64_t pos = 0;
    uint64_t partEnd = 0;
    bool reported = false;
  };
  // Shared ownership lets the lambda be copied although a stream cannot be; copies go on from one
  // common position.
  auto state = std::make_shared<Reader>();
  const formats::LibraryRecord& r = map.records[index];
  if (r.disk < 1 || r.disk > diskFiles.size() || !diskFiles[r.disk - 1]) {
    problems.push_back(r.disk < 1 || r.disk > diskFiles.size()
                           ? "starts on disk " + std::to_string(r.disk) + ", which the disk table lacks"
                           : "the library file of disk " + std::to_string(r.disk) + " is not found");
    return [](uint8_t*, size_t) -> long { return -1; };
  }
  state->disk = r.disk;
  state->in.open(*diskFiles[r.disk - 1], std::ios::binary);
  state->pos = DataStart(r);
  state->partEnd = PartEnd(r.disk);
  state->in.seekg(std::streamoff(state->pos));
  const bool inProgram = library == LibraryKind::InProgram;
  return [this, state, &problems, inProgram](uint8_t* buf, size_t want) -> long {
    auto rawRead = [&](uint8_t* p, size_t n) {
      state->in.read(reinterpret_cast<char*>(p), std::streamsize(n));
      size_t got = size_t(std::max<std::streamsize>(0, state->in.gcount()));
      state->pos += got;
      return got;
    };
    if (state->pos + want <= state->partEnd) return long(rawRead(buf, want));
    // A program file has no further disk to go to, so the read simply carries on past the part's
    // end; the flag keeps later reads from adding the same problem again.
    if (inProgram) {
      if (!state->reported) problems.push_back("the packed data runs into the map");
      state->reported = true;
      return long(rawRead(buf, want));
    }
    // Splits a read at the disk boundary: position 900, part end 1000 and 300 wanted give 100
    // bytes from this disk and 200 from the next.
    size_t first = state->pos < state->partEnd ? size_t(state->partEnd - state->pos) : 0;
    size_t got = rawRead(buf, first);
    // The file is shorter than its part. Going on with the next disk would join bytes that do not
    // belong together, so the short count is returned.
    if (got < first) return long(got);
    unsigned next = state->disk + 1;
    // Disk numbers count from 1, so with two files disk 2 is the last and next becomes 3. The
    // bytes already read are still handed over.
    if (next > diskFiles.size()) {
      problems.push_back("the packed data runs past the end of the last disk's part");
      return long(got);
    }
    if (!diskFiles[next - 1]) {
      problems.push_back("the packed data continues on disk " + std::to_string(next) +
                         ", whose library file is not found");
      return long(got);
    }
    state->in.close();
    state->in.clear();
    state->in.open(*diskFiles[next - 1], std::ios::binary);
    state->disk = next;
    // On a following disk the packed data continues at the very start of the file.
    state->pos = 0;
    state->partEnd = PartEnd(next);
    size_t rest = want - first;
    // One call moves on by one disk at most. If the rest is larger than that disk's part, this is
    // noted and the rest is still asked of the same file.
    if (rest > state->partEnd)
      problems.push_back("a read of " + std::to_string(want) + " bytes crosses two disk boundaries (disk " +
                         std::to_string(next) + " holds " + std::to_string(state->partEnd) + " bytes)");
    return long(got + rawRead(buf + first, rest));
  };
}

}  // namespace tvx::pack
