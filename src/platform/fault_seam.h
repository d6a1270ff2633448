// A seam in the DOS file layer where a test build makes the host's writes
// fail. The shipped runtime links the no-op in fault_seam.cpp; the tests'
// runtime replaces that object with one that fails or stops the process at
// a chosen write.
#pragma once

namespace tvx::platform {

// Asked before every host call that writes a drive file's content: each
// write(2) of its bytes, each fsync(2) of a file or a directory, and each
// rename that puts a finished file in place. 0 lets the call go ahead; an
// errno value (ENOSPC, EIO) makes it fail with that error instead.
int HostWriteFault();

}  // namespace tvx::platform
