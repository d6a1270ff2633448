// The Modify blocks: the decision whether the system files are changed,
// written as example files or left alone; the naming of the files and the
// boot drive; the backups; and the run of a block body against the line
// buffer with the write-back at its end. Also the settings commands
// SetModifyModeTo, SetBackupModeTo and NoSysFileConfirmation.
#pragma once

#include <string>
#include <string_view>

namespace tvx::sysfiles {

// 0 modify, 1 example files, 2 bypass; asks the user while the mode is
// undecided and no answer was given yet.
int DecideSystemFiles();

// A letter, ":\" and at least one more character; every component 1 to 12
// characters, without * + = [ ] " : ; ? / , < > | and space, not beginning
// with ".", an 8.3 name; a final backslash is allowed.
bool ValidFullPath(std::string_view path);

// The name of the backup copy of a file: its extension replaced (or one
// appended) by ".BAK" in bak mode, where the new backup replaces an existing
// file of that name once it is complete, or by the first free ".01" … ".99"
// in sequential mode. Empty when no name is free (or the name would be the
// file itself).
std::string ChooseBackupName(std::string_view path);

// Installs the handlers of the Modify blocks and the system-file settings.
void RegisterSysFileCommands();

}  // namespace tvx::sysfiles
