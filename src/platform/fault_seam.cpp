// The shipped runtime's seam: every write goes ahead.
#include "platform/fault_seam.h"

namespace tvx::platform {

int HostWriteFault() { return 0; }

}  // namespace tvx::platform
