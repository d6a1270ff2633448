// The product manifest (TOML) that `tarvenix-pack build` reads: what goes into
// the program file and the library, checked completely before anything is
// written. Paths in the manifest are relative to the manifest's directory.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/library_format.h"

namespace tvx::pack {

namespace fs = std::filesystem;

// Every problem found in a manifest, one line each.
struct ManifestErrors : std::runtime_error {
  explicit ManifestErrors(std::vector<std::string> lines)
      : std::runtime_error(lines.empty() ? "manifest error" : lines.front()), lines(std::move(lines)) {}
  std::vector<std::string> lines;
};

enum class Placement { Program, Separate };

struct ManifestFile {
  std::string entry;  // how errors name it: "file 3 (src/a.txt)"
  fs::path source;
  uint64_t size = 0;
  std::string name;   // stored 8.3 name, upper case, code page 437
  std::array<uint8_t, 3> groups{};
  std::array<uint8_t, 3> requiredGroups{};
  int16_t directory = 0;  // 0 = installation directory, else directory entry number
  codec::PackMethod method = codec::PackMethod::Tree;
  bool checkCrc = true;
  uint8_t replace = 0;  // kReplaceOlder | kReplaceNever | kReplaceAsk
  uint8_t attributes = 0;
  uint16_t date = 0;
  uint16_t time = 0;
};

// A file put on a disk as it is, beside the program file or the disk's
// library file ([[plain]]): a read-me, a note for the user.
struct ManifestPlain {
  std::string entry;  // how errors name it: "plain 1 (README.TXT)"
  fs::path source;
  std::string name;   // 8.3, upper case, code page 437
  unsigned disk = 1;
  bool text = false;  // line ends become CR LF
};

struct ManifestDisk {
  std::string label;   // code page 437
  std::string volume;  // upper case
};

struct Manifest {
  fs::path path;
  fs::path dir;

  // [product]
  std::string productName;
  std::string version;
  std::string defaultDirectory;
  uint8_t diskCheck = 0;   // 0: recognised by library file; 1: by DISK.ID
  uint8_t mediaClass = 0;

  // [script]
  std::optional<fs::path> script;
  std::string scriptName;

  // [messages]
  std::optional<fs::path> catalogue;  // empty: the built-in English catalogue
  std::string moduleName;             // empty: derived from the catalogue's language

  // [library]
  Placement placement = Placement::Program;
  std::string libraryName;  // separate: base name of NAME.001 …
  uint64_t capacity = 0;    // separate: bytes per disk
  std::string programName = "INSTALL";
  std::string labelTemplate = "Disk ?";
  std::string volumeTemplate;
  std::vector<std::string> directories;

  std::vector<ManifestDisk> disks;  // [[disk]]
  std::vector<ManifestFile> files;  // [[file]], patterns and folders expanded
  std::vector<ManifestPlain> plainFiles;  // [[plain]]
};

// Reads and checks a manifest; throws ManifestErrors with every problem.
Manifest LoadManifest(const fs::path& path);

// A DOS 8.3 file name (upper case, code page 437): 1–8 name characters and
// an optional extension of 1–3.
bool IsDosName(std::string_view name);
// The label of disk m from a template: its first "?" replaced by m.
std::string LabelFromTemplate(const std::string& templ, unsigned disk);

// DOS date and time of a host modification time, in local time, clamped to
// 1980-01-01 … 2107-12-31, and back: the installer's rules (clock.h).
void DosDateTime(fs::file_time_type when, uint16_t& date, uint16_t& time);
fs::file_time_type HostTime(uint16_t date, uint16_t time);

}  // namespace tvx::pack
