// `tarvenix-pack build`: a manifest becomes a program file (the runtime with
// the module, the script, the library and the trailer appended) or a program
// file and a separate library spread over disk folders DISK1, DISK2 …
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "base/text_util.h"
#include "formats/library_format.h"
#include "formats/payload_format.h"
#include "pack/catalogue.h"
#include "pack/commands.h"
#include "pack/layout.h"
#include "pack/manifest.h"
#include "pack/packer.h"
#include "pack/script_check.h"
#include "pack/spill.h"
#include "platform/cp437.h"
#include "platform/dos.h"

namespace tvx::pack {

namespace {


// The message that asks for a disk of the set ("Please insert the %1\ndisk
// into drive %2.").
constexpr size_t kDiskPromptMessage = 72;

// Thrown by the build steps with a finished message; RunBuild catches it as std::exception and
// prints it. On the way out the destructors of OutFile and Cleanup close and remove what was half
// written.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Filled by the command line parser before RunBuild sees it. An empty output means a default
// beside the manifest: the program name for a library in the program, the folder "disks" for a
// separate one. An empty runtime means the one beside the tool, and jobs 0 leaves the number to
// PackFiles.
struct BuildOptions {
  std::string manifest;
  std::string output;
  std::string runtime;
  unsigned jobs = 0;
  bool noCheck = false;
};

// An output file with a large buffer that counts what it writes.
class OutFile {
 public:
  // The buffer is handed over before the file is opened, because the standard library may ignore a
  // buffer set on an open file.
  explicit OutFile(const fs::path& path) : path_(path), buffer_(new char[kBuffer]) {
    out_.rdbuf()->pubsetbuf(buffer_.get(), kBuffer);
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_) throw BuildError("cannot create " + path.string());
  }
  // A count of 0 is skipped, since an empty vector may give a null pointer. The stream is checked
  // after each write, so a full disk stops the build soon; bytes still in the buffer are checked
  // by Close.
  void Write(const void* data, size_t n) {
    if (n) out_.write(static_cast<const char*>(data), std::streamsize(n));
    pos_ += n;
    Check();
  }
  void Write(const std::vector<uint8_t>& v) { Write(v.data(), v.size()); }
  // Writes in pieces of at most 4096 bytes: 10000 zeros go out as 4096, 4096 and 1808. A count of
  // 0 writes nothing.
  void Zeros(uint64_t n) {
    static const char zero[4096] = {};
    while (n) {
      size_t k = size_t(std::min<uint64_t>(n, sizeof zero));
      Write(zero, k);
      n -= k;
    }
  }
  // Copies `count` bytes of `in` from its current position.
  void CopyFrom(std::istream& in, uint64_t count, const fs::path& from) {
    std::unique_ptr<char[]> block(new char[1 << 16]);
    while (count) {
      size_t k = size_t(std::min<uint64_t>(count, 1 << 16));
      in.read(block.get(), std::streamsize(k));
      // A source that ends early is an error, so `count` must not exceed what is left in `in`. The
      // input stays just behind the copied bytes, which lets BuildSeparate cut the spool with one
      // call after another.
      if (size_t(in.gcount()) != k) throw BuildError("cannot read " + from.string());
      Write(block.get(), k);
      count -= k;
    }
  }
  // Bytes written straight to this stream do not reach pos_. Whoever uses it must call Advance
  // with the same number of bytes, or later offsets are wrong, and must call Check or Close to see
  // a failed write.
  std::ostream& Stream() { return out_; }
  uint64_t Position() const { return pos_; }
  void Advance(uint64_t n) { pos_ += n; }
  // Closing flushes the last buffer, so an error may show up only here. The destructor would close
  // the file too, but without reporting it; call this before the file is renamed or measured.
  void Close() {
    out_.close();
    if (!out_) throw BuildError("writing " + path_.string() + " failed");
  }
  void Check() {
    if (!out_) throw BuildError("writing " + path_.string() + " failed");
  }

 private:
  static constexpr size_t kBuffer = 1 << 20;
  fs::path path_;
  // Declared before out_ so that it is destroyed after it: the stream's destructor may still flush
  // from this buffer.
  std::unique_ptr<char[]> buffer_;
  std::ofstream out_;
  uint64_t pos_ = 0;
};

// Reads the file in binary, so line ends stay as they are. An empty file gives an empty vector,
// not an error.
std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot open " + path.string());
  std::ostringstream all;
  all << in.rdbuf();
  std::string s = all.str();
  return std::vector<uint8_t>(s.begin(), s.end());
}

fs::path FindRuntime(const std::string& given) {
  fs::path runtime;
  if (!given.empty()) {
    runtime = given;
  } else {
    // /proc/self/exe is the Linux link to the running program. Its folder is used instead of the
    // current one, so the default runtime is found wherever the tool is started.
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw BuildError("cannot find the tarvenix runtime beside the tool; give it with --runtime");
    runtime = self.parent_path() / "tarvenix";
  }
  std::error_code ec;
  if (!fs::is_regular_file(runtime, ec))
    throw BuildError("runtime " + runtime.string() + " not found; give it with --runtime");
  return runtime;
}

// Disks count from 1, so 0 must not be passed. With two disks in the manifest, disk 2 takes its
// label from m.disks[1] and disk 3 from the template.
std::string DiskLabel(const Manifest& m, unsigned disk) {
  if (disk <= m.disks.size()) return m.disks[disk - 1].label;
  return LabelFromTemplate(m.labelTemplate, disk);
}

// Same choice as DiskLabel, but without a template the result is empty, and WriteDiskExtras then
// writes no volume label file.
std::string DiskVolume(const Manifest& m, unsigned disk) {
  if (disk <= m.disks.size()) return m.disks[disk - 1].volume;
  return m.volumeTemplate.empty() ? "" : LabelFromTemplate(m.volumeTemplate, disk);
}

// Sizes are checked before they are narrowed to 32 bits. The data offset and the disk are not set
// here: BuildInProgram fills them while packing, BuildSeparate after the disks are laid out.
formats::LibraryRecord MakeRecord(const ManifestFile& f, const PackedFile& packed) {
  if (packed.unpackedSize > 0xFFFFFFFFull || packed.packedSize > 0xFFFFFFFFull)
    throw BuildError(f.entry + ": too large for the library's 32-bit fields");
  formats::LibraryRecord r;
  r.flags = uint8_t(formats::MethodFlag(packed.method) | (f.checkCrc ? formats::kFlagCheckCrc : 0));
  r.name = f.name;
  r.attributes = f.attributes;
  r.packedSize = uint32_t(packed.packedSize);
  r.unpackedSize = uint32_t(packed.unpackedSize);
  r.date = f.date;
  r.time = f.time;
  r.crc = packed.crc;
  r.groups = f.groups;
  r.requiredGroups = f.requiredGroups;
  r.targetDirectory = f.directory;
  // The mark is never 0: a record with mark 0 would be queued but never copied.
  r.queueMark = uint8_t(formats::kReplaceMark | f.replace);
  return r;
}

// The start of each disk's part is left at 0; BuildSeparate replaces it from the layout. `disks`
// must fit the one-byte count. The file name template is set for a separate library alone: a
// library name of APP gives "APP.00?".
formats::MapTail MakeMapTail(const Manifest& m, unsigned disks) {
  formats::MapTail t;
  t.product.name = m.productName;
  t.product.version = m.version;
  t.product.scriptName = m.scriptName;
  t.product.diskCheck = m.diskCheck;
  t.product.mediaClass = m.mediaClass;
  t.product.defaultDirectory = m.defaultDirectory;
  t.templates.diskLabel = m.labelTemplate;
  t.templates.volumeLabel = m.volumeTemplate;
  t.templates.fileName = m.placement == Placement::Separate ? m.libraryName + ".00?" : "";
  t.directories = m.directories;
  t.storedDiskCount = uint8_t(disks);
  for (unsigned d = 1; d <= disks; ++d) t.disks.push_back({DiskLabel(m, d), DiskVolume(m, d), 0, 0});
  return t;
}

// Writes the runtime, the module and the script; returns the trailer so far.
// With `recordFollows` the module is placed so that the record behind the
// script holds no line terminator once unscrambled.
formats::PayloadTrailer WriteProgramHead(OutFile& out, const fs::path& runtime, const std::vector<uint8_t>& module,
                                       const std::string& moduleName, const std::vector<uint8_t>* script,
                                       bool recordFollows) {
  std::ifstream rt(runtime, std::ios::binary);
  if (!rt) throw BuildError("cannot open the runtime " + runtime.string());
  out.CopyFrom(rt, fs::file_size(runtime), runtime);

  formats::PayloadTrailer t;
  t.moduleName = moduleName;
  t.moduleOffset = uint32_t(out.Position());
  // Moves the module up one byte at a time until its record passes the test; the gap is then
  // filled with zeros. If the runtime ends at 1000 and the test first passes at 1003, three zero
  // bytes go before the module.
  if (recordFollows && script)
    while (!formats::ModuleRecordFitsCommentLine(t)) ++t.moduleOffset;
  out.Zeros(t.moduleOffset - out.Position());
  out.Write(module);
  if (script) {
    // The offset is that of the block tag, so the first byte of the script text lies behind it by
    // the length of the tag.
    t.scriptOffset = uint32_t(out.Position());
    auto tag = formats::TagBytes(formats::BlockTag::Script);
    out.Write(tag.data(), tag.size());
    // Scrambling works in place, so it is done on a copy and the caller's script stays readable.
    std::vector<uint8_t> scrambled = *script;
    formats::ScrambleScript(scrambled);
    out.Write(scrambled);
  }
  return t;
}

// The trailer must be the last thing written. Positions only grow, so checking the end of the file
// also covers the module, script and map offsets stored before it.
void FinishProgram(OutFile& out, const formats::PayloadTrailer& t) {
  auto bytes = formats::SerializeTrailer(t);
  out.Write(bytes.data(), bytes.size());
  if (out.Position() > kMaxLibraryPosition)
    throw BuildError("the program file would exceed 2147483647 bytes");
}

// Removes a path when the build fails.
struct Cleanup {
  // An empty path disarms the removal; builders clear it once the file has its final name. Declare
  // a Cleanup before the OutFile it guards, so that the file is closed before it is removed.
  // Errors are swallowed because a destructor must not throw.
  fs::path path;
  ~Cleanup() {
    if (!path.empty()) {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  }
};

// The folder a build writes into must be there already: a mistyped -o makes
// no folders somewhere else.
void RequireFolder(const fs::path& folder, const fs::path& output) {
  // An empty folder means a bare file name, which lands in the current folder, so it passes.
  std::error_code ec;
  if (!folder.empty() && !fs::is_directory(folder, ec))
    throw BuildError("cannot write " + output.string() + ": the folder " + folder.string() + " does not exist");
}

// The host name of a DOS name (code page 437 as UTF-8).
fs::path HostName(const std::string& dosName) { return fs::path(cp437::TextToUtf8(dosName)); }

// What VOLUME.LBL holds for a volume label: the label and a line end, or
// nothing (no file) for a disk without label.
std::string VolumeLabelFileText(const std::string& volume) {
  // BuildSeparate uses this text for the size it gives the layout and WriteDiskExtras for the file
  // itself, so the two agree. A label of "GAMES" counts as 6 bytes.
  return volume.empty() ? std::string() : cp437::TextToUtf8(volume) + "\n";
}

// Hands the bytes of a plain file, as the disk gets them, to `sink` in pieces.
template <class Sink>
void ReadPlainFile(const ManifestPlain& f, Sink&& sink) {
  std::ifstream in(f.source, std::ios::binary);
  if (!in) throw BuildError(f.entry + ": cannot open " + f.source.string());
  std::unique_ptr<uint8_t[]> block(new uint8_t[1 << 16]);
  // One converter serves the whole file, so what it keeps from one block can matter in the next. A
  // line end may be split between two blocks of 65536 bytes.
  DosLineEnds ends;
  std::vector<uint8_t> converted;
  while (in) {
    // The last read usually comes up short and sets the fail state, yet its bytes still count: a
    // file of 70000 bytes arrives as 65536 and 4464. If the size is an exact multiple of the
    // block, an extra read returns nothing and ends the loop.
    in.read(reinterpret_cast<char*>(block.get()), 1 << 16);
    const std::span<const uint8_t> got(block.get(), size_t(in.gcount()));
    if (got.empty()) break;
    if (!f.text) {
      sink(got);
      continue;
    }
    converted.clear();
    ends.Convert(got, converted);
    sink(std::span<const uint8_t>(converted));
  }
  // Reaching the end sets the fail state but not the bad state, so only a real read error throws.
  if (in.bad()) throw BuildError(f.entry + ": cannot read " + f.source.string());
}

// Counts the bytes after conversion, because a text file can change length on its way to the disk
// and the size of the source would mislead the layout.
uint64_t PlainFileSize(const ManifestPlain& f) {
  uint64_t size = 0;
  ReadPlainFile(f, [&](std::span<const uint8_t> piece) { size += piece.size(); });
  return size;
}

// Writes a plain file into the disk's folder with its source's date.
void WritePlainFile(const ManifestPlain& f, const fs::path& folder) {
  const fs::path target = folder / HostName(f.name);
  std::error_code ec;
  // A target that does not exist yet gives false, not an exception. The check comes before any
  // writing, since the rename below would replace the source.
  if (fs::equivalent(target, f.source, ec))
    throw BuildError(f.entry + ": the build would write it over its own source; give another output with -o");
  // The temporary file sits in the target's own folder, so the final rename stays on one file
  // system and replaces an old file in one step.
  const fs::path temp = folder / ("." + HostName(f.name).string() + "." + UniqueSuffix() + ".partial");
  Cleanup cleanup{temp};
  {
    // The block closes the file before its date is set; a later flush would change the date again.
    OutFile out(temp);
    ReadPlainFile(f, [&](std::span<const uint8_t> piece) { out.Write(piece.data(), piece.size()); });
    out.Close();
  }
  fs::last_write_time(temp, fs::last_write_time(f.source));
  fs::rename(temp, target);
  cleanup.path.clear();
}

// The files of disk d beside its library: VOLUME.LBL and the plain files.
void WriteDiskExtras(const Manifest& m, unsigned d, const std::string& volume, const fs::path& folder) {
  if (const std::string label = VolumeLabelFileText(volume); !label.empty()) {
    std::ofstream out(folder / std::string(dos::kVolumeLabelFileName), std::ios::binary | std::ios::trunc);
    out << label;
    if (!out.flush()) throw BuildError("cannot write " + (folder / std::string(dos::kVolumeLabelFileName)).string());
  }
  for (const ManifestPlain& f : m.plainFiles)
    if (f.disk == d) WritePlainFile(f, folder);
}

// Disks the manifest names or puts plain files on.
unsigned ListedDisks(const Manifest& m) {
  // Two disks in the manifest and a plain file on disk 3 give 3; with neither the result is 0, so
  // BuildSeparate raises it to at least 1.
  unsigned n = unsigned(m.disks.size());
  for (const ManifestPlain& f : m.plainFiles) n = std::max(n, f.disk);
  return n;
}

// Keeps the order of m.files, because the callbacks of PackFiles use the job's index to find both
// the manifest file and the map record.
std::vector<PackJob> Jobs(const Manifest& m) {
  std::vector<PackJob> jobs;
  for (const auto& f : m.files) jobs.push_back({f.source, f.method});
  return jobs;
}

uint64_t TotalSize(const Manifest& m) {
  uint64_t total = 0;
  for (const auto& f : m.files) total += f.size;
  return total;
}

void BuildInProgram(const Manifest& m, const BuildOptions& o, const fs::path& runtime,
                    const std::vector<uint8_t>& module, const std::string& moduleName,
                    const std::optional<std::vector<uint8_t>>& scriptText) {
  fs::path target = o.output.empty() ? m.dir / m.programName : fs::path(o.output);
  // An existing folder as output keeps the manifest's program name inside it; any other path is
  // taken as the program file itself.
  if (fs::is_directory(target)) target /= m.programName;
  // Without files no library is written and the trailer comes right behind the script. That is why
  // the negated flag goes to both PrepareScript and WriteProgramHead.
  const bool library = !m.files.empty();
  std::optional<std::vector<uint8_t>> script;
  if (scriptText) script = PrepareScript(*scriptText, !library);

  RequireFolder(target.parent_path(), target);
  // Plain files land in the same folder as the program, so an equal name would overwrite it. The
  // host name is raised to upper case to compare it with the DOS name.
  for (const ManifestPlain& f : m.plainFiles)
    if (f.name == base::AsciiUpperText(target.filename().string()))
      throw BuildError(f.entry + ": " + f.name + " is the name of the program file");
  fs::path temp = target.parent_path() / ("." + target.filename().string() + "." + UniqueSuffix() + ".partial");
  Cleanup cleanup{temp};
  OutFile out(temp);
  formats::PayloadTrailer t = WriteProgramHead(out, runtime, module, moduleName, script ? &*script : nullptr, !library);

  if (library) {
    // The trailer points at the library's tag, while data offsets in the records count from
    // `base`, just behind the tag.
    t.libraryOffset = uint32_t(out.Position());
    auto tag = formats::TagBytes(formats::BlockTag::Library);
    out.Write(tag.data(), tag.size());
    const uint64_t base = out.Position();
    formats::LibraryMap map;
    map.records.resize(m.files.size());
    std::vector<uint64_t> offsets(m.files.size());
    PackFiles(
        Jobs(m), out.Stream(), temp.parent_path(), o.jobs, [&](size_t i) { offsets[i] = out.Position() - base; },
        [&](size_t i, const PackedFile& p) {
          // PackFiles writes past OutFile's counter, so the position is moved here. Packed sizes
          // of 100 and 250 give offsets 0 and 100 and leave the position at base + 350. This needs
          // each start callback to come after the previous file's finish callback.
          out.Advance(p.packedSize);
          if (out.Position() > kMaxLibraryPosition)
            throw BuildError("the program file would exceed 2147483647 bytes; use a separate library");
          map.records[i] = MakeRecord(m.files[i], p);
          map.records[i].dataOffset = uint32_t(offsets[i]);
          map.records[i].disk = 1;
        });
    // The data went straight to the stream, so a failed write is looked for here, before the map
    // is added.
    out.Check();
    map.tail = MakeMapTail(m, 1);  // one disk: the program file itself
    // The map follows the packed data because its records need sizes and checksums known only
    // after packing. Its tail starts where the records end, which follows from their number.
    t.mapOffset = uint32_t(out.Position());
    t.mapTailOffset = uint32_t(t.mapOffset + formats::MapRecordsEnd(map.records.size()));
    out.Write(formats::SerializeLibraryMap(map));
  }
  FinishProgram(out, t);
  out.Close();
  // The new file gets the runtime's permissions, including the right to execute it, before it
  // appears under its final name.
  fs::permissions(temp, fs::status(runtime).permissions(), fs::perm_options::replace);
  fs::rename(temp, target);
  cleanup.path.clear();
  // A bare file name has no parent path, so "." stands for the current folder.
  WriteDiskExtras(m, 1, DiskVolume(m, 1), target.parent_path().empty() ? fs::path(".") : target.parent_path());
  std::printf("%s: %zu files, %llu bytes\n", target.string().c_str(), m.files.size(),
              static_cast<unsigned long long>(fs::file_size(target)));
}

// Decides which folders BuildSeparate deletes from the output, so it is strict: "DISK1" and
// "DISK12" match, but "DISK", "DISK1A" and "disk1" do not.
bool IsDiskFolderName(const std::string& name) {
  if (name.size() < 5 || name.compare(0, 4, "DISK") != 0) return false;
  for (size_t i = 4; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// Warns about disk labels that read badly in the installer's disk prompt.
void WarnAboutDiskLabels(const Manifest& m, unsigned diskCount, const std::vector<std::string>& prompt) {
  for (unsigned d = 1; d <= diskCount; ++d) {
    const std::string reading = BadlyReadingPrompt(prompt, DiskLabel(m, d));
    if (!reading.empty())
      std::fprintf(stderr, "tarvenix-pack: warning: disk %u: the label \"%s\" reads badly in the disk prompt: \"%s\"\n",
                   d, cp437::TextToUtf8(DiskLabel(m, d)).c_str(), cp437::TextToUtf8(reading).c_str());
  }
}

void BuildSeparate(const Manifest& m, const BuildOptions& o, const fs::path& runtime,
                   const std::vector<uint8_t>& module, const std::string& moduleName,
                   const std::optional<std::vector<uint8_t>>& scriptText, const std::vector<std::string>& diskPrompt) {
  // Everything is made in a staging folder inside the target and moved out at the end, so an error
  // while packing or laying out leaves the disks of an earlier build in place.
  fs::path target = o.output.empty() ? m.dir / "disks" : fs::path(o.output);
  if (fs::exists(target) && !fs::is_directory(target))
    throw BuildError(target.string() + " exists and is not a folder");
  RequireFolder(target.parent_path(), target);
  fs::create_directory(target);
  fs::path staging = target / (".partial-" + UniqueSuffix());
  // Never disarmed: after a good build the disk folders have been moved out, and this removes what
  // is left of the staging folder.
  Cleanup cleanup{staging};
  fs::create_directories(staging / "DISK1");

  // The program file: module, script and trailer, no library.
  std::optional<std::vector<uint8_t>> script;
  // The library is in its own files, so the trailer always follows the script here and both calls
  // get true.
  if (scriptText) script = PrepareScript(*scriptText, true);
  fs::path program = staging / "DISK1" / m.programName;
  {
    OutFile out(program);
    formats::PayloadTrailer t = WriteProgramHead(out, runtime, module, moduleName, script ? &*script : nullptr, true);
    FinishProgram(out, t);
    out.Close();
  }
  fs::permissions(program, fs::status(runtime).permissions(), fs::perm_options::replace);
  const uint64_t programSize = fs::file_size(program);

  unsigned diskCount = std::max<unsigned>(1, ListedDisks(m));
  // Indexed by disk − 1, so a plain file's disk must lie between 1 and 256.
  std::vector<uint64_t> plainBytes(256);  // per disk
  for (const ManifestPlain& f : m.plainFiles) plainBytes[f.disk - 1] += PlainFileSize(f);
  if (!m.files.empty()) {
    // Pack everything once into a spool, then cut it into the disks' files.
    fs::path spoolPath = staging / "spool";
    formats::LibraryMap map;
    map.records.resize(m.files.size());
    std::vector<uint64_t> sizes(m.files.size());
    {
      OutFile spool(spoolPath);
      // The start callback does nothing because offsets depend on where the disks are cut, which
      // is known only once all packed sizes are.
      PackFiles(
          Jobs(m), spool.Stream(), staging, o.jobs, [](size_t) {},
          [&](size_t i, const PackedFile& p) {
            spool.Advance(p.packedSize);
            map.records[i] = MakeRecord(m.files[i], p);
            sizes[i] = p.packedSize;
          });
      spool.Close();
    }
    DiskLayoutInput in;
    in.capacity = m.capacity;
    in.programSize = programSize;
    in.records = m.files.size();
    in.directories = m.directories.size();
    in.listedDisks = ListedDisks(m);
    in.packedSizes = sizes;
    // What else takes room on disk d: DISK.ID, the volume label file and the plain files. It must
    // count what the loop over the disks below writes, or a disk could exceed its capacity.
    in.otherFilesSize = [&](unsigned d) {
      return uint64_t(formats::DiskIdText(m.productName, m.version, DiskLabel(m, d)).size()) +
             VolumeLabelFileText(DiskVolume(m, d)).size() + (d <= plainBytes.size() ? plainBytes[d - 1] : 0);
    };
    DiskLayout layout;
    try {
      layout = LayOutDisks(in);
    } catch (const LayoutError& e) {
      throw BuildError(m.path.string() + ": [library]: " + e.what());
    }
    // The layout decides the final number of disks, which may be more than the manifest lists.
    diskCount = unsigned(layout.starts.size());
    // Disks beyond the manifest's list take their names from the templates, and how long those get
    // depends on the disk number, so they can be checked only now.
    for (unsigned d = unsigned(m.disks.size()) + 1; d <= diskCount; ++d) {
      if (DiskLabel(m, d).size() > formats::kDiskLabelMax)
        throw BuildError(m.path.string() + ": [library]: \"label_template\" makes the label of disk " +
                         std::to_string(d) + " longer than its field (82 characters)");
      if (DiskVolume(m, d).size() > 11)
        throw BuildError(m.path.string() + ": [library]: \"volume_template\" makes the volume label of disk " +
                         std::to_string(d) + " longer than 11 characters");
    }
    for (size_t i = 0; i < map.records.size(); ++i) {
      map.records[i].disk = layout.recordDisk[i];
      map.records[i].dataOffset = layout.recordOffset[i];
    }
    map.tail = MakeMapTail(m, diskCount);
    // Here d counts from 0, unlike in the other loops over disks.
    for (unsigned d = 0; d < diskCount; ++d) map.tail.disks[d].start = uint32_t(layout.starts[d]);

    std::ifstream spool(spoolPath, std::ios::binary);
    for (unsigned d = 1; d <= diskCount; ++d) {
      fs::path folder = staging / ("DISK" + std::to_string(d));
      fs::create_directories(folder);
      fs::path file = folder / formats::LibraryFileForDisk(m.libraryName + ".000", d);
      OutFile out(file);
      // The spool is read on from where the last disk stopped, so the disks must be written in
      // order. Parts of 300 and 200 bytes put spool bytes 0–299 on disk 1 and 300–499 on disk 2.
      out.CopyFrom(spool, layout.parts[d - 1], spoolPath);
      // Only the first disk's file carries the map and, at its very end, the tail that says where
      // the map lies.
      if (d == 1) {
        formats::LibraryFileTail tail;
        tail.mapOffset = uint32_t(out.Position());
        tail.mapTailOffset = uint32_t(tail.mapOffset + formats::MapRecordsEnd(map.records.size()));
        out.Write(formats::SerializeLibraryMap(map));
        auto bytes = formats::SerializeLibraryFileTail(tail);
        out.Write(bytes.data(), bytes.size());
      }
      out.Close();
    }
    spool.close();
    fs::remove(spoolPath);
  }
  // Also runs when there is no library, so folders for disks that hold only plain files are
  // created here.
  for (unsigned d = 1; d <= diskCount; ++d) {
    fs::path folder = staging / ("DISK" + std::to_string(d));
    fs::create_directories(folder);
    std::ofstream id(folder / std::string(formats::kDiskIdFileName), std::ios::binary);
    id << formats::DiskIdText(m.productName, m.version, DiskLabel(m, d));
    if (!id.flush()) throw BuildError("cannot write " + (folder / "DISK.ID").string());
    WriteDiskExtras(m, d, DiskVolume(m, d), folder);
  }
  WarnAboutDiskLabels(m, diskCount, diskPrompt);

  // Replace the disk folders of an earlier build.
  for (const auto& e : fs::directory_iterator(target))
    if (e.is_directory() && IsDiskFolderName(e.path().filename().string())) fs::remove_all(e.path());
  // The old disk folders are gone by now, so the names are free, including those of disks this
  // build no longer has.
  for (unsigned d = 1; d <= diskCount; ++d) {
    std::string name = "DISK" + std::to_string(d);
    fs::rename(staging / name, target / name);
  }
  std::printf("%s: %zu files on %u disk%s, %llu bytes\n", target.string().c_str(), m.files.size(), diskCount,
              diskCount == 1 ? "" : "s", static_cast<unsigned long long>(TotalSize(m)));
}

int RunBuild(const BuildOptions& o) {
  try {
    Manifest m = LoadManifest(o.manifest);
    formats::MessageCatalogue catalogue = LoadCatalogue(m.catalogue);
    if (m.catalogue)
      for (const ForeignPlaceholder& f : ForeignPlaceholders(catalogue))
        std::fprintf(stderr,
                     "tarvenix-pack: warning: %s: message %zu names %%%d, which the English message does not:"
                     " where the installer gives it no such argument, showing it ends the run with script"
                     " error 999\n",
                     m.catalogue->string().c_str(), f.message, f.argument);
    std::string moduleName = m.moduleName.empty() ? DefaultModuleName(catalogue.language) : m.moduleName;
    // The installer refuses a module whose name begins with "[IML"; a name
    // made from the language must not end up as one.
    if (moduleName.starts_with("[IML"))
      throw BuildError(m.path.string() + ": [messages]: the module name " + moduleName + " made from the language " +
                       "begins with \"[IML\", which the installer refuses; give another with \"module\"");
    std::vector<uint8_t> module;
    try {
      module = formats::BuildModule(catalogue, m.productName);
    } catch (const formats::CatalogueError& e) {
      throw BuildError((m.catalogue ? m.catalogue->string() : std::string("built-in catalogue")) + ": " + e.what());
    }
    std::optional<std::vector<uint8_t>> script;
    if (m.script) {
      script = ReadFileBytes(*m.script);
      // This prepared copy serves for checking; the builders get the script as read and prepare it
      // again with the flag that fits their layout.
      std::vector<uint8_t> prepared;
      try {
        prepared = PrepareScript(*script, false);
      } catch (const LayoutError& e) {
        throw BuildError(m.script->string() + ": " + e.what());
      }
      if (!o.noCheck) {
        // The script as the installer will read it, checked before anything
        // is written: errors refuse the build, warnings are only said.
        const ScriptCheck check = CheckScript(prepared, &m);
        PrintFindings(m.script->string(), check);
        if (check.HasErrors())
          throw BuildError(m.script->string() + ": the script has errors; nothing written (--no-check builds it anyway)");
      }
    }
    fs::path runtime = FindRuntime(o.runtime);
    if (m.placement == Placement::Program) BuildInProgram(m, o, runtime, module, moduleName, script);
    else BuildSeparate(m, o, runtime, module, moduleName, script, catalogue.messages.at(kDiskPromptMessage));
    return 0;
  } catch (const ManifestErrors& e) {
    // A manifest can have several faults at once, and each gets its own line. This handler stands
    // before the general one so that the list is not reduced to a single message.
    for (const auto& line : e.lines) Fail(line);
    return 1;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

}  // namespace

void AddBuildCommands(CLI::App& app) {
  // The options are shared with the callback because parsing happens after this function has
  // returned.
  auto opts = std::make_shared<BuildOptions>();
  CLI::App* build = app.add_subcommand("build", "Build a program file (and library disks) from a manifest");
  build->add_option("MANIFEST", opts->manifest, "The product manifest (TOML)")->required();
  build->add_option("-o,--output", opts->output,
                    "Program file to write, or the folder for the disk folders of a separate library");
  build->add_option("--runtime", opts->runtime, "The tarvenix runtime to copy (default: the one beside the tool)");
  build->add_option("-j,--jobs", opts->jobs, "Files compressed at once (default: one per processor)");
  build->add_flag("--no-check", opts->noCheck, "Build even when the script check finds errors");
  build->callback([opts] {
    // A status other than 0 is thrown so that CLI11 ends the parse with it as the exit code.
    if (int status = RunBuild(*opts)) throw CLI::RuntimeError(status);
  });

  auto catalogueOut = std::make_shared<std::string>();
  CLI::App* cat = app.add_subcommand("catalogue", "Write the built-in English message catalogue, to copy and translate");
  cat->add_option("-o,--output", *catalogueOut, "File to write (default: standard output)");
  cat->callback([catalogueOut] {
    std::string_view text = EnglishCatalogueText();
    if (catalogueOut->empty()) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      return;
    }
    std::ofstream out(*catalogueOut, std::ios::binary);
    out.write(text.data(), std::streamsize(text.size()));
    // Flushing first brings out write errors that would otherwise stay unseen in the buffer; a
    // file that could not be opened fails here too.
    if (!out.flush()) throw CLI::RuntimeError(Fail("cannot write " + *catalogueOut));
  });
}

}  // namespace tvx::pack
