// Reading an existing program file or separate library for list, verify and
// extract: the trailer, the module, the script, the map and the packed data,
// with every structural fault noted on the way.
//
// FILE is a program file (it has a trailer) or the first file of a separate
// library (NAME.001). A program file without a library inside uses the first
// "*.001" file in its own folder, as the installer does. The file of disk m
// (NAME.00m) is looked for in the folder of NAME.001 first, then in the
// sibling folders of that folder (DISK1, DISK2 … beside each other), in name
// order; names are compared without regard to case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/library_format.h"
#include "formats/message_format.h"
#include "formats/payload_format.h"
#include "pack/packer.h"

namespace tvx::pack {

namespace fs = std::filesystem;

enum class LibraryKind { None, InProgram, Separate };

class Archive {
 public:
  explicit Archive(const fs::path& file);

  fs::path file;
  uint64_t fileSize = 0;
  std::vector<std::string> faults;  // structural faults, one line each

  // Program file.
  std::optional<formats::LocatedTrailer> trailer;
  int moduleStatus = formats::kModuleOk;
  std::optional<formats::DecodedModule> module;
  bool scriptInProgram = false;
  uint64_t scriptStart = 0;   // first text byte
  uint64_t scriptLength = 0;
  size_t scriptLines = 0;

  // Library.
  LibraryKind library = LibraryKind::None;
  fs::path libraryFile;                      // the program file or NAME.001
  std::vector<std::optional<fs::path>> diskFiles;  // disk m at m − 1
  uint32_t mapOffset = 0;
  uint32_t mapTailOffset = 0;
  bool mapLoaded = false;
  formats::LibraryMap map;

  // File position of a record's first packed byte in its disk's file.
  uint64_t DataStart(const formats::LibraryRecord& r) const;
  // Where disk m's part ends in its file.
  uint64_t PartEnd(unsigned disk) const;

  // Reads a record's packed data as the installer does: up to the end of
  // the disk's part, then on from the start of the next disk's file.
  // `problems` collects reads that cross two boundaries or leave the data.
  PackedSource OpenRecord(size_t record, std::vector<std::string>& problems);

 private:
  void ReadProgramFile(std::ifstream& in);
  void ReadModule(std::ifstream& in);
  void ReadScript(std::ifstream& in);
  void ReadMap(std::ifstream& in, uint64_t size);
  // A library file of `size` bytes (at least its tail): its tail, its map
  // and the disk files beside it.
  void ReadLibraryFile(std::ifstream& in, uint64_t size);
  void FindDiskFiles();
};

// The DOS date and time of a record as "YYYY-MM-DD" and "HH:MM:SS".
std::string FormatDate(uint16_t date);
std::string FormatTime(uint16_t time);

}  // namespace tvx::pack
