// Host file work the journal and its undo share: kept copies made and put
// back with everything a file has (content, permission bits, owner,
// extended attributes, modification time), the content of a file, the
// state of an entry. Every call names an entry by a folder descriptor and a
// name and never follows a link at the entry itself. Internal to
// src/platform/.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/journal_format.h"

namespace tvx::journal {

// The size and content hash of the open file, read from its start.
std::optional<Content> ContentOfFile(int fd);
// The same for an entry: nullopt when it is no regular file or cannot be read.
std::optional<Content> ContentOfEntry(int dirFd, const std::string& name);

// The modification time of an open folder or file.
std::optional<Time> ModificationTime(int fd);

// The entry's stored DOS attributes (user.DOSATTRIB) as they are, nullopt
// when it has none; and written back exactly (nullopt removes them).
std::optional<std::string> StoredValue(int dirFd, const std::string& name);
bool PutStoredValue(int dirFd, const std::string& name, const std::optional<std::string>& value);

// The entry's state for the journal: permission bits, owner, stored
// attributes, modification time.
EntryState StateOf(int dirFd, const std::string& name, const struct stat& st);

// Copies the entry (a regular file or a symbolic link) to a new name, with
// its permission bits, owner (as far as this process may), extended
// attributes and times, flushed to the disk. The new name must be free.
// False with the reason otherwise.
bool CopyEntry(int fromDir, const std::string& from, int toDir, const std::string& to, std::string& problem);

// A second name for the entry (a hard link) in the other folder, or, where
// the host will not link (another file system, a file this process may not
// link), a copy as above. False with the reason when neither works.
bool LinkOrCopy(int fromDir, const std::string& from, int toDir, const std::string& to, bool mayLink,
                std::string& problem);

// The host's words for an error number.
std::string ErrorText(int err);

// The time now, UTC, as the journal writes it: 2024-05-01T12:00:00Z.
std::string UtcNow();

}  // namespace tvx::journal
