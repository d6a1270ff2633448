// `tarvenix-pack list | verify | extract`: reading existing program files and
// separate libraries.
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <set>

#include "base/text_util.h"
#include "pack/archive.h"
#include "pack/commands.h"
#include "pack/manifest.h"
#include "platform/cp437.h"
#include "platform/host_attributes.h"

namespace tvx::pack {

namespace {


// A text of the file (code page 437) as it is printed: its glyphs, with
// control bytes escaped.
std::string Show(const std::string& text) { return Printable(cp437::TextToUtf8(text)); }
// A host path as it is printed.
std::string ShowPath(const fs::path& path) { return Printable(path.string()); }
std::string Quoted(const std::string& text) { return "\"" + Show(text) + "\""; }

// None leaves the switch by break, so the final return serves it and any value outside the
// enumeration.
const char* MethodName(codec::PackMethod m) {
  switch (m) {
    case codec::PackMethod::Stored: return "stored";
    case codec::PackMethod::Tree: return "tree";
    case codec::PackMethod::Dictionary: return "dictionary";
    case codec::PackMethod::None: break;
  }
  return "none";
}

// Zero slots are skipped: {3, 0, 12} gives "3,12", and three zeros give "-".
std::string GroupList(const std::array<uint8_t, 3>& g) {
  std::string s;
  for (uint8_t v : g)
    if (v) s += (s.empty() ? "" : ",") + std::to_string(v);
  return s.empty() ? "-" : s;
}

// Known bits become letters and the rest follow as one hexadecimal number: 0x31 gives "RA+10",
// since 0x01 is R, 0x20 is A and 0x10 has no letter.
std::string AttributeLetters(uint8_t a) {
  std::string s;
  if (a & 0x01) s += 'R';
  if (a & 0x02) s += 'H';
  if (a & 0x04) s += 'S';
  if (a & 0x20) s += 'A';
  if (a & ~0x27) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "+%02X", a & ~0x27);
    s += buf;
  }
  return s.empty() ? "-" : s;
}

// The three flags can be combined, as in "older,ask". A mark that has none of them but is not zero
// reads "always"; only zero reads "none", the mark CheckMap reports as a fault.
std::string ReplaceWords(uint8_t mark) {
  std::string s;
  if (mark & formats::kReplaceOlder) s += "older";
  if (mark & formats::kReplaceNever) s += std::string(s.empty() ? "" : ",") + "never";
  if (mark & formats::kReplaceAsk) s += std::string(s.empty() ? "" : ",") + "ask";
  if (s.empty()) s = mark ? "always" : "none";
  return s;
}

// Always four digits. CheckMap relies on this when it cuts off the first two to show the flags as
// one byte: 0x1F becomes "001F", then "1F".
std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

// The index counts from 0 and must be below the number of records.
std::string RecordName(const Archive& a, size_t i) {
  return "record " + std::to_string(i) + " (" + Show(a.map.records[i].name) + ")";
}

// Upper case, runs of white space as one blank, ends trimmed: how disk
// texts are compared.
std::string Prepared(const std::string& s) {
  std::string out;
  for (char c : s) {
    bool blank = c == ' ' || c == '\t';
    if (blank) {
      // A blank is added only after other text and never after another blank, so "  Disk \t 1"
      // becomes "DISK 1".
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += base::AsciiUpper(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Prints whatever the archive could load, even when parts of it are faulty, and reports the faults
// last on standard error. The status is 0 only without faults and with a trailer or a map; a
// separate library has no need of a trailer.
int RunList(const std::string& path) {
  Archive a(path);
  if (a.trailer) {
    const auto& t = a.trailer->trailer;
    std::printf("Program file: %s (%llu bytes)\n", Printable(path).c_str(), static_cast<unsigned long long>(a.fileSize));
    std::printf("Trailer: module at %u, script at %u, library at %u, map at %u, map tail at %u\n", t.moduleOffset,
                t.scriptOffset, t.libraryOffset, t.mapOffset, t.mapTailOffset);
    if (a.module && a.moduleStatus == formats::kModuleOk) {
      const auto& h = a.module->header;
      std::printf("Module: %s, language %s, %zu messages, text %u bytes, packed %u bytes, CRC %s\n",
                  Quoted(t.moduleName).c_str(), Quoted(h.language).c_str(), h.MessageCount(), h.unpackedLength,
                  h.packedLength, Hex4(h.crc).c_str());
    } else {
      std::printf("Module: %s, unreadable (error %d)\n", Quoted(t.moduleName).c_str(), a.moduleStatus);
    }
    if (a.scriptInProgram)
      std::printf("Script: %llu bytes, %zu lines\n", static_cast<unsigned long long>(a.scriptLength), a.scriptLines);
    else
      std::printf("Script: none in the program file (a script file beside it is used)\n");
  }
  switch (a.library) {
    case LibraryKind::None: std::printf("Library: none\n"); break;
    case LibraryKind::InProgram: std::printf("Library: in the program file\n"); break;
    case LibraryKind::Separate:
      std::printf("Library: separate, %s, %zu disk%s\n", ShowPath(a.libraryFile).c_str(), a.diskFiles.size(),
                  a.diskFiles.size() == 1 ? "" : "s");
      break;
  }
  if (a.mapLoaded) {
    const auto& p = a.map.tail.product;
    std::printf("Product: %s, version %s, default directory %s, script file %s\n", Quoted(p.name).c_str(),
                Quoted(p.version).c_str(), Quoted(p.defaultDirectory).c_str(), Quoted(p.scriptName).c_str());
    std::printf("Disks recognised by: %s; media class %u\n", p.diskCheck ? "DISK.ID and volume label" : "library file",
                p.mediaClass);
    // Directories are numbered from 1, as the records refer to them; a record's directory 0 stands
    // for no entry.
    for (size_t d = 0; d < a.map.tail.directories.size(); ++d)
      std::printf("Directory %zu: %s\n", d + 1, Show(a.map.tail.directories[d]).c_str());
    for (size_t k = 0; k < a.map.tail.disks.size(); ++k) {
      const auto& e = a.map.tail.disks[k];
      std::string where;
      // Only a separate library has a file per disk. An empty entry in diskFiles means that the
      // file was not found.
      if (a.library == LibraryKind::Separate)
        where = k < a.diskFiles.size() && a.diskFiles[k] ? ", file " + ShowPath(*a.diskFiles[k]) : ", file not found";
      std::printf("Disk %zu: label %s, volume label %s, starts at %u%s\n", k + 1, Quoted(e.label).c_str(),
                  Quoted(e.volumeLabel).c_str(), e.start, where.c_str());
    }
    std::printf("Records: %zu\n", a.map.records.size());
    // The column widths here and in the row format below must be changed together.
    std::printf("%-12s %10s %10s %-10s %-4s %-11s %-11s %4s %4s %-10s %-8s %-4s %s\n", "NAME", "UNPACKED", "PACKED",
                "METHOD", "CRC", "GROUPS", "REQUIRED", "DIR", "DISK", "DATE", "TIME", "ATTR", "REPLACE");
    for (const auto& r : a.map.records) {
      // Without the check flag the CRC is not tested anywhere in this file, so the column shows
      // "-" instead of a number that means nothing.
      std::string crc = (r.flags & formats::kFlagCheckCrc) ? Hex4(r.crc) : "-";
      std::printf("%-12s %10u %10u %-10s %-4s %-11s %-11s %4d %4u %-10s %-8s %-4s %s\n", Show(r.name).c_str(),
                  r.unpackedSize, r.packedSize, MethodName(formats::MethodOfFlags(r.flags)), crc.c_str(),
                  GroupList(r.groups).c_str(), GroupList(r.requiredGroups).c_str(), r.targetDirectory, r.disk,
                  FormatDate(r.date).c_str(), FormatTime(r.time).c_str(), AttributeLetters(r.attributes).c_str(),
                  ReplaceWords(r.queueMark).c_str());
    }
  }
  for (const auto& f : a.faults) Fail(f);
  return a.faults.empty() && (a.trailer || a.mapLoaded) ? 0 : 1;
}

// The structural checks of the map and the disks.
void CheckMap(Archive& a, std::vector<std::string>& faults) {
  // Needs a loaded map. Faults are added to the list and the checks go on, so one run shows as
  // many as possible; a record may earn several.
  const auto& tail = a.map.tail;
  const std::string where = a.libraryFile.string() + ": ";
  const size_t disks = tail.disks.size();
  const size_t dirs = tail.directories.size();
  std::set<std::pair<int, std::string>> seen;
  for (size_t i = 0; i < a.map.records.size(); ++i) {
    const auto& r = a.map.records[i];
    const std::string rw = where + RecordName(a, i) + ": ";
    if (r.signature != formats::kRecordSignature)
      faults.push_back(rw + "signature " + std::to_string(r.signature) + ", expected 26");
    if (formats::MethodOfFlags(r.flags) == codec::PackMethod::None)
      faults.push_back(rw + "flags " + Hex4(r.flags).substr(2) + " name no packing method");
    if (!IsDosName(r.name) || base::AsciiUpperText(r.name) != r.name)
      faults.push_back(rw + "the name is not an upper-case 8.3 name");
    // Disks count from 1, so 0 is a fault, and with an empty disk table every record is reported.
    if (r.disk < 1 || r.disk > disks)
      faults.push_back(rw + "disk " + std::to_string(r.disk) + " is not in the disk table (1 … " +
                       std::to_string(disks) + ")");
    // With two directory entries the range is 0 to 2: 0 names no entry, 1 and 2 name entries.
    if (r.targetDirectory < 0 || size_t(r.targetDirectory) > dirs)
      faults.push_back(rw + "directory " + std::to_string(r.targetDirectory) + " is not a directory entry (0 … " +
                       std::to_string(dirs) + ")");
    if (r.queuedState != 0) faults.push_back(rw + "queued state " + std::to_string(r.queuedState) + ", expected 0");
    if (r.queueMark == 0) faults.push_back(rw + "replacement mark 0: the file would be queued but never copied");
    // Stored data is copied byte for byte, so the two sizes have to agree.
    if (formats::MethodOfFlags(r.flags) == codec::PackMethod::Stored && r.packedSize != r.unpackedSize)
      faults.push_back(rw + "stored, but packed size " + std::to_string(r.packedSize) + " differs from unpacked size " +
                       std::to_string(r.unpackedSize));
    if (a.library == LibraryKind::InProgram) {
      // In a program file the packed data lies before the map. Data that ends exactly where the
      // map starts is still in order.
      uint64_t end = a.DataStart(r) + r.packedSize;
      if (end > a.mapOffset)
        faults.push_back(rw + "the packed data ends at " + std::to_string(end) + ", past the map at " +
                         std::to_string(a.mapOffset));
    } else if (r.disk >= 1 && r.disk <= disks && r.packedSize > 0 && r.dataOffset >= a.PartEnd(r.disk)) {
      // Only the start is tested, because a record's data may run on into the next disk's part.
      // Records without data are left out: LayOutDisks does not move to the next disk for them, so
      // their offset may equal the length of the part.
      faults.push_back(rw + "data offset " + std::to_string(r.dataOffset) + " lies beyond disk " +
                       std::to_string(r.disk) + "'s part of " + std::to_string(a.PartEnd(r.disk)) + " bytes");
    }
    int dir = r.targetDirectory;
    // The key is directory and name together; the same name in two directories is no fault.
    if (!seen.insert({dir, r.name}).second)
      faults.push_back(rw + "the same name is installed twice into directory " + std::to_string(dir));
  }

  // What follows concerns the library files on the single disks, which only a separate library
  // has.
  if (a.library != LibraryKind::Separate) return;
  if (!tail.disks.empty() && tail.disks[0].start != 0)
    faults.push_back(where + "disk 1 starts at " + std::to_string(tail.disks[0].start) + ", expected 0");
  // m is the disk's number from 1, so its table entry is disks[m - 1] and disks[m] is the entry of
  // the disk after it.
  for (size_t m = 1; m <= disks; ++m) {
    const auto& file = a.diskFiles[m - 1];
    if (!file) {
      faults.push_back(where + "the library file of disk " + std::to_string(m) + " (" +
                       formats::LibraryFileForDisk(a.libraryFile.filename().string(), unsigned(m)) + ") is not found");
      continue;
    }
    // The length of a part is the distance to the next disk's start, so the last disk has none to
    // compare.
    if (m < disks) {
      // Tested before the subtraction below, which is unsigned and would wrap to a huge length.
      // Equal starts are allowed and mean an empty part.
      if (tail.disks[m].start < tail.disks[m - 1].start) {
        faults.push_back(where + "disk " + std::to_string(m + 1) + " starts before disk " + std::to_string(m));
        continue;
      }
      uint64_t part = tail.disks[m].start - tail.disks[m - 1].start;
      std::error_code ec;
      // The first file also holds the map, so its library data is what lies before mapOffset; on
      // later disks the whole file counts. If file_size fails it returns the largest possible
      // value, which then shows as a difference.
      uint64_t actual = m == 1 ? a.mapOffset : fs::file_size(*file, ec);
      if (part != actual)
        faults.push_back(where + "disk " + std::to_string(m) + "'s part is " + std::to_string(part) +
                         " bytes by the disk table, but its library file holds " + std::to_string(actual));
    }
    if (tail.product.diskCheck) {
      // Each disk's DISK.ID is looked for in the folder of that disk's own library file.
      fs::path id = file->parent_path() / std::string(formats::kDiskIdFileName);
      std::ifstream in(id, std::ios::binary);
      if (!in) {
        faults.push_back(where + "disk " + std::to_string(m) + " has no DISK.ID beside " + file->filename().string());
        continue;
      }
      std::vector<uint8_t> bytes(formats::kDiskIdReadLimit);
      in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
      // A file shorter than the limit is normal: the read then fails the stream, but gcount gives
      // the bytes that arrived.
      bytes.resize(size_t(in.gcount()));
      auto lines = formats::ParseDiskId(bytes);
      // Case and the width of blanks do not matter, since both sides go through Prepared. One
      // message covers all three texts, whichever of them differs.
      if (Prepared(lines[0]) != Prepared(tail.product.name) || Prepared(lines[1]) != Prepared(tail.product.version) ||
          Prepared(lines[2]) != Prepared(tail.disks[m - 1].label))
        faults.push_back(id.string() + ": does not name the product, version and label of disk " + std::to_string(m));
    }
  }
}

// Expands every record without keeping the output and gathers all faults before printing. The
// fault lines go to standard output, their number to standard error, and a single fault makes the
// status 1.
int RunVerify(const std::string& path) {
  Archive a(path);
  std::vector<std::string> faults = a.faults;
  size_t checked = 0;
  if (a.mapLoaded) {
    CheckMap(a, faults);
    for (size_t i = 0; i < a.map.records.size(); ++i) {
      const auto& r = a.map.records[i];
      std::vector<std::string> problems;
      auto source = a.OpenRecord(i, problems);
      // The output is dropped; only the byte count and CRC in the result matter here. The callback
      // returns true so that expansion runs to the end, whereas the one in RunExtract returns
      // false once writing fails.
      ExpandResult x = ExpandData(formats::MethodOfFlags(r.flags), r.packedSize, source,
                                  [](std::span<const uint8_t>) { return true; });
      const std::string rw = a.libraryFile.string() + ": " + RecordName(a, i) + ": ";
      // Looked at only after the expansion, so that problems met while the source was being read
      // are included.
      for (const auto& p : problems) faults.push_back(rw + p);
      if (!x.ok) {
        faults.push_back(rw + x.problem);
        continue;
      }
      // The size is compared first, and the CRC only if the size agrees, so wrong data gives one
      // message. The CRC counts only when the record's flag asks for it and there is packed data.
      if (x.produced != r.unpackedSize)
        faults.push_back(rw + "expands to " + std::to_string(x.produced) + " bytes, the record says " +
                         std::to_string(r.unpackedSize));
      else if ((r.flags & formats::kFlagCheckCrc) && r.packedSize != 0 && x.crc != r.crc)
        faults.push_back(rw + "CRC " + Hex4(x.crc) + " of the expanded data, the record says " + Hex4(r.crc));
      // Records with a wrong size or CRC are counted too, but the number is printed only when
      // there are no faults at all, and then it equals the number of records.
      ++checked;
    }
  } else if (a.library == LibraryKind::None && !a.trailer) {
    // A program file without a library is not a fault and ends with 0 records verified. The
    // general message is added only if the archive gave no reason of its own.
    if (faults.empty()) faults.push_back(path + ": neither a program file nor a library");
  }
  for (const auto& f : faults) std::printf("%s\n", Printable(f).c_str());
  if (!faults.empty()) {
    std::fprintf(stderr, "tarvenix-pack: %zu fault%s found\n", faults.size(), faults.size() == 1 ? "" : "s");
    return 1;
  }
  std::printf("%s: OK, %zu record%s verified\n", Printable(path).c_str(), checked, checked == 1 ? "" : "s");
  return 0;
}

// A directory entry as a folder relative to the extraction folder: a drive
// prefix and leading backslashes dropped, "." and empty parts skipped, ".."
// taking back the part before it. Nothing when the entry climbs above the
// folder or a part holds a control byte.
std::optional<fs::path> EntryPath(const std::string& entry) {
  std::string_view s = entry;
  // "C:\TOOLS" becomes "\TOOLS"; the leading backslash then yields an empty part, which is
  // skipped.
  if (s.size() >= 2 && s[1] == ':') s.remove_prefix(2);
  std::vector<std::string_view> parts;
  size_t i = 0;
  // The test includes i equal to the size, so an empty entry makes one pass with an empty part and
  // gives an empty path, the extraction folder itself. After the last part i is one past the size
  // and the loop ends.
  while (i <= s.size()) {
    size_t j = s.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = s.size();
    const std::string_view part = s.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // "A\..\B" gives "B", but in "A\..\..\B" the second ".." finds no part left to take back and
      // the entry is refused.
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    for (char c : part)
      if (uint8_t(c) < 0x20 || c == 0x7F) return std::nullopt;
    parts.push_back(part);
  }
  fs::path out;
  // No part holds a slash or is empty, so each one is appended; an absolute path on the right of
  // /= would replace what was built so far.
  for (std::string_view part : parts) out /= cp437::TextToUtf8(part);
  return out;
}

// Where a record's file goes below the extraction folder, or why it cannot
// go there: a name that is no DOS name (a control byte, a slash, a
// backslash, ".", "..", empty), or a directory entry that leads out.
std::optional<fs::path> ExtractTarget(const Archive& a, const formats::LibraryRecord& r, const fs::path& dir,
                                      std::string& refusal) {
  // Upper-cased only for the test, so a lower-case name can be extracted although CheckMap reports
  // it. The file keeps the record's own spelling.
  if (!IsDosName(base::AsciiUpperText(r.name))) {
    refusal = "the name is not a DOS name";
    return std::nullopt;
  }
  fs::path folder = dir;
  // Directory 0 is the extraction folder itself. A number outside the table is not refused either:
  // the file goes into that same folder, and CheckMap is what reports the number.
  if (r.targetDirectory > 0 && size_t(r.targetDirectory) <= a.map.tail.directories.size()) {
    const std::string& entry = a.map.tail.directories[size_t(r.targetDirectory) - 1];
    const std::optional<fs::path> below = EntryPath(entry);
    if (!below) {
      refusal = "directory entry " + std::to_string(r.targetDirectory) + " (" + Show(entry) +
                ") leads out of the folder or holds a control byte";
      return std::nullopt;
    }
    folder /= *below;
  }
  return folder / cp437::TextToUtf8(r.name);
}

// A record that fails is reported and the next one is tried. status is only ever set from Fail, so
// once it is 1 it stays 1.
int RunExtract(const std::string& path, const std::string& dirArg) {
  Archive a(path);
  if (!a.mapLoaded) {
    for (const auto& f : a.faults) Fail(f);
    return Fail(path + ": no library to extract");
  }
  fs::path dir(dirArg);
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The error code decides, not the return value, which is false for a folder that already exists.
  if (ec) return Fail("cannot create " + dir.string() + ": " + ec.message());
  int status = 0;
  size_t written = 0;
  for (size_t i = 0; i < a.map.records.size(); ++i) {
    const auto& r = a.map.records[i];
    const std::string rw = RecordName(a, i) + ": ";
    std::string refusal;
    const std::optional<fs::path> place = ExtractTarget(a, r, dir, refusal);
    if (!place) {
      status = Fail(rw + refusal + "; not extracted");
      continue;
    }
    const fs::path& target = *place;
    // The error code is not looked at here: if the folder could not be made, opening the file
    // below fails and is reported.
    fs::create_directories(target.parent_path(), ec);
    // An old file or link is removed first, since opening a link would write to the file it points
    // to. is_symlink is asked as well because exists follows the link and is false when its target
    // is gone.
    if (fs::is_symlink(target, ec) || fs::exists(target, ec)) fs::remove(target, ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
      status = Fail(rw + "cannot create " + target.string());
      continue;
    }
    std::vector<std::string> problems;
    auto source = a.OpenRecord(i, problems);
    // Returning the stream's state lets the expansion stop once a write fails.
    ExpandResult x = ExpandData(formats::MethodOfFlags(r.flags), r.packedSize, source, [&](std::span<const uint8_t> d) {
      out.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
      return bool(out);
    });
    // Closed before the tests and before the date is set: closing writes the last buffered bytes,
    // which may fail and which would change the file's time again.
    out.close();
    for (const auto& p : problems) status = Fail(rw + p);
    if (!out) {
      status = Fail(rw + "writing " + target.string() + " failed");
      continue;
    }
    // The partly written file stays in the folder, but it is neither dated nor counted.
    if (!x.ok) {
      status = Fail(rw + x.problem);
      continue;
    }
    // A wrong CRC sets the status but does not end the work on this record: the file is kept, gets
    // its date and attributes, and is counted.
    if ((r.flags & formats::kFlagCheckCrc) && r.packedSize != 0 && x.crc != r.crc)
      status = Fail(rw + "CRC " + Hex4(x.crc) + " of the expanded data, the record says " + Hex4(r.crc));
    // Failure to set the time goes into ec, which is not tested, so it does not change the status.
    fs::last_write_time(target, HostTime(r.date, r.time), ec);
    platform::WriteHostDosAttributes(target.string(), r.attributes);
    ++written;
  }
  std::printf("%s: %zu file%s extracted\n", ShowPath(dir).c_str(), written, written == 1 ? "" : "s");
  return status;
}

}  // namespace

// Each subcommand has its own strings, held by shared pointers that the callbacks copy, because
// the parser fills them after this function has returned. A status other than 0 leaves the
// callback as an exception that carries it.
void AddInspectCommands(CLI::App& app) {
  auto file = std::make_shared<std::string>();
  CLI::App* list = app.add_subcommand("list", "List the module, script, product, disks and files of a program file or library");
  list->add_option("FILE", *file, "A program file or a separate library's first file (NAME.001)")->required();
  list->callback([file] {
    if (int s = RunList(*file)) throw CLI::RuntimeError(s);
  });

  auto vfile = std::make_shared<std::string>();
  CLI::App* verify = app.add_subcommand("verify", "Check every block and expand every file with its CRC");
  verify->add_option("FILE", *vfile, "A program file or a separate library's first file (NAME.001)")->required();
  verify->callback([vfile] {
    if (int s = RunVerify(*vfile)) throw CLI::RuntimeError(s);
  });

  auto efile = std::make_shared<std::string>();
  auto edir = std::make_shared<std::string>();
  CLI::App* extract = app.add_subcommand("extract", "Expand every file with its date, time and attributes");
  extract->add_option("FILE", *efile, "A program file or a separate library's first file (NAME.001)")->required();
  extract->add_option("-d,--directory", *edir, "Folder to extract into; directory entries become subfolders")
      ->required();
  extract->callback([efile, edir] {
    if (int s = RunExtract(*efile, *edir)) throw CLI::RuntimeError(s);
  });
}

}  // namespace tvx::pack
