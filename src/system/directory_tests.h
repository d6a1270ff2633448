// The program-wide rules for directory paths, the creation of a directory
// path, and the directory tests that the conditions and the directory choice
// use.
#pragma once

#include <string_view>

#include "platform/dos.h"

namespace tvx::system {

// A letter, a colon and a backslash and nothing else ("C:\").
bool IsDriveRoot(std::string_view path);

// A drive root ("C:\"), or a full path of 8.3 components without the
// characters *+=[]":;?/,<>| and blanks, an empty component only at the end.
bool PathSyntaxValid(std::string_view path);

// True when the current directory can be changed to the path (its drive
// must be present in the drive table); the current drive and directory are
// put back. Script error 160 when the current directory cannot be read.
bool DirectoryExists(std::string_view path);

// True when the path could be created: it is valid, at most 65 characters,
// and either exists or its first missing directory can be made (which is
// removed again at once).
bool DirectoryAllowable(std::string_view path);

// Expands the path and creates every missing directory of it. A drive or a
// drive root needs nothing (kOk); an empty path or one longer than 65
// characters is script error 47. Returns the result of the last creation
// (kOk when the path already exists); failures are not reported here.
dos::Error CreatePath(std::string_view path);

}  // namespace tvx::system
