// Time and delays.
#pragma once

#include <cstdint>

namespace tvx::clock {

// Sleeps for ms milliseconds scaled by TARVENIX_DELAY_SCALE (a number;
// default 1, and 0 on the headless display). Calls the delay hook first.
void DelayMilliseconds(uint32_t ms);

// Called before every delay; the display installs its flush here.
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

}  // namespace tvx::clock
