// Time and delays.
#pragma once

#include <cstdint>

#include "base/dos_time.h"

namespace tvx::clock {

// Sleeps for ms milliseconds scaled by TARVENIX_DELAY_SCALE (a number;
// default 1, and 0 on the headless display). Calls the delay hook first.
void DelayMilliseconds(uint32_t ms);

// Called before every delay: the program's wiring installs the display's
// flush, so that what was drawn is seen while the program waits.
void SetDelayHook(void (*hook)());

// The scale used when TARVENIX_DELAY_SCALE is not set; the display sets 0
// when it is headless.
void SetDefaultDelayScale(double scale);

// The scale in force: TARVENIX_DELAY_SCALE, else the default. Throws
// ConfigError when the setting is not a number of zero or more (main calls it
// once at start so that a bad setting stops the program before anything
// else).
double DelayScale();

// Milliseconds from an arbitrary start, never going back.
uint64_t MonotonicMilliseconds();

// The DOS stamp of a host time (seconds since 1970 UTC) in local time,
// clamped to 1980-01-01 00:00:00 … 2107-12-31 23:59:58.
base::DosStamp DosStampOfHostTime(int64_t seconds);

// The host time of a DOS stamp read as local time, its malformed fields
// held to their ranges (see base::FromDosStamp).
int64_t HostTimeOfDosStamp(base::DosStamp stamp);

}  // namespace tvx::clock
