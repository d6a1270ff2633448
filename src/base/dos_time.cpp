#include "base/dos_time.h"

#include <algorithm>

namespace tvx::base {

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[std::clamp(month, 1, 12) - 1];
}

DosStamp ToDosStamp(const CivilTime& t) {
  if (t.year < 1980) return {uint16_t(0 << 9 | 1 << 5 | 1), 0};
  if (t.year > 2107) return {uint16_t(127 << 9 | 12 << 5 | 31), uint16_t(23 << 11 | 59 << 5 | 29)};
  const int second = std::min(t.second, 59);
  return {uint16_t((t.year - 1980) << 9 | t.month << 5 | t.day),
          uint16_t(t.hour << 11 | t.minute << 5 | second / 2)};
}

CivilTime FromDosStamp(DosStamp stamp) {
  CivilTime t;
  t.year = 1980 + (stamp.date >> 9);
  t.month = std::clamp((stamp.date >> 5) & 15, 1, 12);
  t.day = std::clamp(stamp.date & 31, 1, DaysInMonth(t.year, t.month));
  t.hour = std::min(stamp.time >> 11, 23);
  t.minute = std::min((stamp.time >> 5) & 63, 59);
  t.second = std::min((stamp.time & 31) * 2, 58);
  return t;
}

}  // namespace tvx::base
