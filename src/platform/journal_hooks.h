// The calls the DOS file layer makes before each change it makes on a drive,
// one place per operation, so that no change goes unrecorded. Each counts
// the change for the closing lines and, with a journal open, writes its line
// (and keeps a copy of what the change destroys) before returning; a journal
// that cannot be written stops the program (ExitProgram 255) before the
// change. Internal to src/platform/.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_internal.h"
#include "platform/journal_format.h"

namespace tvx::journal {

// An entry of a folder on a drive: the folder open as dirFd, reached from the
// root by the host names `dir` and the DOS names `dosDirs`.
struct Place {
  char drive = 0;
  int dirFd = -1;
  std::string_view dir;
  const std::vector<std::string>* dosDirs = nullptr;
  std::string_view name;      // host name
  std::string_view dosName;   // as DOS names it
};

inline Place At(const dos::detail::Walk& w, std::string_view host, std::string_view dosName) {
  return Place{w.drive ? w.drive->info.letter : char(0), w.DirFd(), w.Rel(), &w.dir->dosNames, host, dosName};
}

// A file being written beside the name it takes (dos_replace.cpp): what its
// line needs when it is put in place.
struct Target {
  char drive = 0;
  uint32_t medium = 0;
  std::string path, dos;
  std::optional<Time> dirTime;   // the folder's before its temporary file was made
  bool temporaryNoted = false;
  bool counted = false;          // in the closing lines
};

void BeforeMakeDirectory(const Place& at);
void BeforeRemoveDirectory(const Place& at, const struct stat& st);
void BeforeDelete(const Place& at);
void BeforeRename(const Place& from, const Place& to);
// fd: the entry, open; st its status.
void BeforeSetAttributes(const Place& at, int fd, const struct stat& st, uint8_t attr);

// dos::Create and CreateNew at a free name; returns the line's number for
// the handle (0 without a journal). An existing name gets a new empty file
// put in place like a replacement (BeforeCommit).
uint32_t BeforeCreate(const Place& at);
// An existing file opened for writing in place: its copy is kept first.
uint32_t BeforeOpenForWriting(const Place& at);
// The first write through a handle of a file made or opened so, and the
// handle's close (before the date and attributes are given).
void BeforeWrite(dos::detail::OpenFile& f);
void BeforeClose(dos::detail::OpenFile& f);

// Replacements: the target when it is opened, the temporary file beside it
// (before it gets its name), and the moment the complete file takes the
// name (`existed`: an old file has it now). BeforeCommit returns the line's
// number (0 without a journal).
Target TargetOf(const Place& at);
void BeforeTemporary(Target& t, int dirFd);
uint32_t BeforeCommit(Target& t, int dirFd, bool existed, int newFd);

// The scratch folder `at` of this run with its file.
void BeforeScratch(const Place& at, std::string_view fileName);

// A child program about to start.
void BeforeProgram(const std::string& program, const std::vector<std::string>& args, const std::string& directory);

}  // namespace tvx::journal
