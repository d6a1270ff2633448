// The host files that belong to this run alone: the temporary file of every
// replacement being written, and the scratch folder with its lock and its
// file. Each is registered, by a descriptor of the folder it is in and its
// name, for as long as it exists, so that every exit the program can catch
// removes it, a fatal signal included. Their names begin with ".tvx-",
// which no DOS name can spell; the DOS side never sees them.
#pragma once

#include <signal.h>

namespace tvx::platform {

// Removes every registered entry, files before folders. Async-signal-safe
// (unlinkat(2) only): the handlers of fatal signals call it before the
// signal ends the program.
void RemoveRunFilesFromSignal();

// Handlers for SIGTERM, SIGHUP, SIGINT and SIGQUIT that remove the run's
// files and then end the program as the signal would have, for a run
// without the terminal display (whose own handlers call
// RemoveRunFilesFromSignal). A signal already handled, or ignored as under
// nohup, is left as it is.
void InstallRunFileSignalHandlers();

// ---- For the DOS file layer ------------------------------------------------

// Holds back the signals whose handlers remove the run's files while it
// lives (they come when it ends): an entry made and registered under it is
// never caught by a signal in between, made but unknown to the handlers.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// Registers the entry `name` (at most 63 bytes) of the folder open as
// dirFd, which the registry duplicates and keeps; `folder` for a folder.
// Returns the slot, or -1 when no slot is free.
int RegisterRunFile(int dirFd, const char* name, bool folder);

// The entry was renamed into place or removed: it is no longer this run's.
void ForgetRunFile(int slot);

// Removes every registered entry and forgets it.
void RemoveRunFilesNow();

}  // namespace tvx::platform
