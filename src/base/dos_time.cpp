/*
 * Converts between calendar times, packed DOS stamps and seconds since 1970 by integer arithmetic
 * alone. Both stamp directions hold values to what the fields can express, and FromDosStamp uses
 * DaysInMonth to bound the day.
 */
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
  // Seven bits of year reach 1980 + 127 = 2107.
  if (t.year > 2107) return {uint16_t(127 << 9 | 12 << 5 | 31), uint16_t(23 << 11 | 59 << 5 | 29)};
  const int second = std::min(t.second, 59);
  return {uint16_t((t.year - 1980) << 9 | t.month << 5 | t.day),
          uint16_t(t.hour << 11 | t.minute << 5 | second / 2)};
}

CivilTime FromDosStamp(DosStamp stamp) {
  CivilTime t;
  t.year = 1980 + (stamp.date >> 9);
  t.month = std::clamp((stamp.date >> 5) & 15, 1, 12);
  // Needs the year and month already set: day 31 of February 2023 becomes 28.
  t.day = std::clamp(stamp.date & 31, 1, DaysInMonth(t.year, t.month));
  t.hour = std::min(stamp.time >> 11, 23);
  t.minute = std::min((stamp.time >> 5) & 63, 59);
  t.second = std::min((stamp.time & 31) * 2, 58);
  return t;
}

int64_t SecondsOfCivil(const CivilTime& t) {
  // Days from 1970-01-01, counted in 400-year eras of the Gregorian calendar
  // starting on 1 March (so that the leap day ends a year).
  const int64_t y = t.year - (t.month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  // Months count from March, so 1 March is day 0 and 1 January day 306. 719468 is the day number
  // of 1970-01-01 in this count.
  const int64_t dayOfYear = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const int64_t days = era * 146097 + dayOfEra - 719468;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace tvx::base
