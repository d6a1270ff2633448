// DOS dates and times and the calendar time they stand for. A DOS date packs
// the years from 1980 (bits 9-15), the month (5-8) and the day (0-4); a DOS
// time the hour (11-15), the minute (5-10) and the seconds halved (0-4):
//
//   date  yyyyyyym mmmddddd      time  hhhhhmmm mmmsssss
//
// The conversions here are pure arithmetic; the platform puts the host's
// time zone around them.
#pragma once

#include <cstdint>

namespace tvx::base {

// A calendar date and time of day (month 1 … 12, day 1 … 31).
struct CivilTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const CivilTime&) const = default;
};

struct DosStamp {
  uint16_t date = 0;
  uint16_t time = 0;
  bool operator==(const DosStamp&) const = default;
};

// Days in the month of the year (Gregorian leap years).
int DaysInMonth(int year, int month);

// The stamp of a calendar time: seconds down to the even second, a leap
// second as 58; a time before 1980 is 1980-01-01 00:00:00, one after 2107
// is 2107-12-31 23:59:58.
DosStamp ToDosStamp(const CivilTime& t);

// The calendar time of a stamp. A malformed field is held to its range,
// never carried into the next: month 0 is January and 13 … 15 December,
// day 0 is the 1st and a day behind the month's end its last day, hour 24 …
// 31 is 23, minute 60 … 63 is 59, seconds 60 … 62 are 58. So a stored stamp
// always names a time inside its own year and month, and both the
// installer and the building tool give a record the same host time.
CivilTime FromDosStamp(DosStamp stamp);

// Seconds from 1970-01-01 00:00:00 to the calendar time, both read on one
// clock (no time zone, no leap seconds): a wall time as if it were UTC.
int64_t SecondsOfCivil(const CivilTime& t);

}  // namespace tvx::base
