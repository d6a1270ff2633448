// The plain file and directory commands: copying files from a directory
// into another, deleting files and directories, appending lines to a text
// file, renaming, creating an empty file or a directory path, changing the
// current directory, setting a file's attributes, and the copy window the
// copy writes its progress into. They work beside the library and the queue,
// not through them.
#pragma once

#include <string_view>

namespace tvx::install {

struct FileCommandState {
  bool copyQuiet = false;     // "quietly" on the last CopyFiles: CopyPlainFile writes no file line
  bool quietDelete = false;   // "quietly" on DeleteFiles, or DeleteDirectory; cleared when the deletion ends
};

extern FileCommandState g_fileCommands;

void ResetFileCommandState();

// Copies the file `sourcePath` into `destinationDirectory` (a full path,
// with or without a final backslash) as `newName`, or under its own name
// when `newName` is empty, and gives the copy the source's date, time and
// attributes. Asks before replacing a read-only file; reports the problems
// of the outside world through ScriptProblem (the user may go on). Writes
// "  NAME" at the running output position unless the last CopyFiles was
// quiet. A key pressed during the copy offers to stop (while exit is
// allowed). The copy is written beside the destination and takes its name
// only once complete, so a copy that fails or is stopped leaves the old file
// (or none) as it was. With `sync` it is flushed to the disk before it takes
// the name. True when the copy stands under its name.
bool CopyPlainFile(std::string_view sourcePath, std::string_view destinationDirectory, std::string_view newName,
                   bool sync = false);

// Installs the handlers of the file and directory commands.
void RegisterFileCommands();

}  // namespace tvx::install
