// What a run changes on the drives: the journal (TARVENIX_JOURNAL) and the
// closing lines that say where the files went.
//
// The DOS file layer reports every change it makes on a drive, before it
// makes it (platform/journal_hooks.h). With a journal open each report is a
// line written and flushed to the journal first, and the old content of a
// file replaced, deleted or modified is kept in a folder beside it, so that
// an undo (platform/journal_undo.h) can put the drives back. Without one the
// reports only count what changed, for the lines printed at the end.
#pragma once

#include <string>
#include <string_view>

namespace tvx::journal {

// With TARVENIX_JOURNAL set and not empty: opens (or appends to) the
// journal it names and writes the run's first line: the program file, the
// version, the drives and their host folders, the time. Throws
// base::ConfigError ("journal: …") when it cannot be created or locked, or
// when the file holds something else than a journal; nothing has been
// changed then. Call after the drives are set up.
void Init();
// The same for a journal named here (tests).
void Open(const std::string& path);
bool Active();

// How the run ends, as the program learns it. A later quit, normal end,
// script error or fatal stop does not replace what is set already (a box
// shown on the way out may run out of keys: that replaces it).
enum class EndHow { kNone, kNormal, kQuit, kScriptError, kOutOfKeys, kFatal, kPastEnd };
void SetEnd(EndHow how, int error = 0);
// A problem the user was asked about (ScriptProblem), and the answer.
void CountProblem(bool goneOn);

// The next file put in place at `dosPath` is the file of a Modify block
// (with the backup made of it, or empty).
void NoteSystemFile(std::string_view dosPath, std::string_view backupDosPath);

enum class Completion { kDontCare, kUnfinished, kFinished };

// The end of the run: the journal's last line (how it ended, the exit code,
// the problems gone on from, the completion status) and, on standard error,
// one line per drive the run changed: the drive, its host folder, the files
// and folders made, changed and removed, the system files rewritten with
// their backups. Also the reason the journal stopped, when it did.
void FinishRun(int exitCode, Completion completion);

// The journal's last line from a fatal signal's handler (async-signal-safe).
void EndFromSignal(int sig);

// Forgets everything (tests); a journal open is closed without a last line.
void Reset();

}  // namespace tvx::journal
