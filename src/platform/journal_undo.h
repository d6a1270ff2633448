// Undoing what an installation recorded in its journal: the one
// implementation behind `INSTALL --undo FILE` and `tarvenix-pack undo FILE`.
#pragma once

#include <cstdio>
#include <string>

namespace tvx::journal {

// Reverses the journal at `path` from its end back to the last complete
// undo (every run it holds after that, the last run first): files and
// folders the runs made are removed, files they replaced, deleted or wrote
// in place are put back from their kept copies, folders they removed come
// back, renames are turned back, attributes and the folders' modification
// times are put back. A file whose content is not what the run left
// (changed since) is left alone and reported, and so is every change whose
// kept copy is missing; what stands on them (the folder holding such a file)
// stays too. Only the drive folders the journal's start lines name are
// touched, and no link is followed out of them.
//
// Prints each thing done on `out` and each thing not done on `err`, then a
// summary on `out`; problems with the journal itself are one line each on
// `err` beginning "<program>: undo: ", and then nothing is changed. A
// complete undo appends a line to the journal that says so, and a second
// undo finds nothing to do. Returns 0 when everything was undone (or
// nothing was left), 1 otherwise.
int Undo(const std::string& path, const std::string& program, std::FILE* out, std::FILE* err);

}  // namespace tvx::journal
