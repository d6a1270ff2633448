// The tests' fault seam, linked in place of the runtime's no-op
// (src/platform/fault_seam.cpp) into the tests' runtime tarvenix-faults and
// into the unit tests.
//
// What counts as a write: every host call of the DOS file layer that writes
// a drive file's content — each write(2) of its bytes (one dos::Write may
// make several when the host takes less at a time), each ftruncate(2), each
// fsync(2) of a file or a folder, each syncfs(2) of a drive, and each rename
// that puts a finished file in place. Screen dumps, the console and the
// terminal are not drive files and never count.
//
// tarvenix-faults reads TARVENIX_FAULT=write:N:KIND once, at the first write:
//   enospc  the N-th write and every later one fail with ENOSPC (a full disk
//           stays full);
//   eio     the same with EIO (a failing disk);
//   kill    the process stops itself with SIGKILL at the N-th write, before
//           making it;
//   wait    the process waits at the N-th write, before making it, until a
//           signal ends it: a test sends the signal at a known point.
// When the fault strikes, standard error gets the line
// "tarvenix-faults: write N: KIND", so a test can tell a run in which it
// struck from one that had fewer writes (and, for wait, that it waits). A
// malformed value ends the program with status 125.
#pragma once

namespace tvx::test::faults {

enum class Kind { kNone, kNoSpace, kIoError, kKill, kWait };

// Arms the seam in this process (the unit tests), replacing the setting;
// counting starts afresh, and nothing is written to standard error.
void Arm(Kind kind, int nth);
void Disarm();

// Writes counted since the seam was last armed (or since the start).
int WritesSeen();

}  // namespace tvx::test::faults
