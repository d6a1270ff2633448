#include "platform/clock.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/exit.h"

namespace tvx::clock {

namespace {

void (*gHook)() = nullptr;
double gDefaultScale = 1.0;

}  // namespace

void SetDelayHook(void (*hook)()) { gHook = hook; }

void SetDefaultDelayScale(double scale) { gDefaultScale = scale; }

double DelayScale() {
  const char* text = std::getenv("TARVENIX_DELAY_SCALE");
  if (!text || !*text) return gDefaultScale;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text, &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (end == text || *end != 0 || errno == ERANGE || !std::isfinite(v) || v < 0)
    throw base::ConfigError(std::string("TARVENIX_DELAY_SCALE: bad value \"") + text + "\": expected a number of zero or more");
  return v;
}

void DelayMilliseconds(uint32_t ms) {
  if (gHook) gHook();
  double total = static_cast<double>(ms) * DelayScale();
  if (total <= 0) return;
  if (total > 86400000.0) total = 86400000.0;  // a day at most
  timespec left;
  left.tv_sec = static_cast<time_t>(total / 1000);
  left.tv_nsec = static_cast<long>(std::fmod(total, 1000.0) * 1e6);
  // An interrupted sleep stores the time remaining in left, so the loop sleeps only the rest.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

uint64_t MonotonicMilliseconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

base::DosStamp DosStampOfHostTime(int64_t seconds) {
  std::tm tm{};
  const time_t t = time_t(seconds);
  base::CivilTime civil;
  if (localtime_r(&t, &tm)) {
    civil = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  } else {
    civil.year = seconds < 0 ? 1900 : 2200;  // beyond the calendar: the nearer end
  }
  return base::ToDosStamp(civil);
}

namespace {

// The host's offset from UTC in seconds at an instant. The time zone is read
// once, by the first call (localtime_r does not read it again, as mktime
// does on every call).
long OffsetAt(int64_t seconds) {
  static const bool zoneRead = (tzset(), true);
  (void)zoneRead;
  const time_t t = time_t(seconds);
  std::tm tm{};
  return localtime_r(&t, &tm) ? tm.tm_gmtoff : 0;
}

}  // namespace

int64_t HostTimeOfDosStamp(base::DosStamp stamp) {
  const int64_t wall = base::SecondsOfCivil(base::FromDosStamp(stamp));
  // The offsets a day either side hold the instant between them. Where they
  // differ, the wall time is read with the offset before the change unless
  // only the one after it gives that wall time: a time the change skipped
  // or repeats is taken as the clock showed it before the change.
  const long before = OffsetAt(wall - 86400), after = OffsetAt(wall + 86400);
  const int64_t early = wall - before, late = wall - after;
  if (before == after || OffsetAt(early) == before || OffsetAt(late) != after) return early;
  return late;
}

}  // namespace tvx::clock
