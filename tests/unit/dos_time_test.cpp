// DOS dates and times against host times: the installer (through the DOS
// files) and the building tool (extract, the manifest's file stamps) must
// turn the same record into the same host time, and back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "base/dos_time.h"
#include "pack/manifest.h"
#include "platform/clock.h"

namespace fs = std::filesystem;
using namespace tvx;

namespace {

struct Civil {
  int year, month, day, hour, minute, second;
  bool operator==(const Civil&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Civil& c) {
  return os << c.year << '-' << c.month << '-' << c.day << ' ' << c.hour << ':' << c.minute << ':' << c.second;
}

Civil LocalCivil(time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

time_t LocalSeconds(const Civil& c) {
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

time_t FromFileTime(fs::file_time_type t) {
  return std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(t)));
}

fs::file_time_type ToFileTime(time_t t) {
  return std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(t));
}

constexpr uint16_t Date(int yearsFrom1980, int month, int day) {
  return uint16_t(yearsFrom1980 << 9 | month << 5 | day);
}
constexpr uint16_t Time(int hour, int minute, int twoSeconds) {
  return uint16_t(hour << 11 | minute << 5 | twoSeconds);
}

// Stored stamps, malformed ones among them: each field is held to its range
// (month 1 … 12, day 1 … the month's last, hour 0 … 23, minute 0 … 59,
// seconds 0 … 58), never carried into the next field.
struct StoredCase {
  uint16_t date, time;
  Civil local;
};
constexpr StoredCase kStored[] = {
    {Date(0, 1, 1), Time(0, 0, 0), {1980, 1, 1, 0, 0, 0}},
    {Date(0, 0, 0), Time(0, 0, 0), {1980, 1, 1, 0, 0, 0}},          // month 0, day 0
    {Date(10, 0, 15), Time(12, 0, 0), {1990, 1, 15, 12, 0, 0}},     // month 0
    {Date(10, 3, 0), Time(12, 0, 0), {1990, 3, 1, 12, 0, 0}},       // day 0
    {Date(10, 13, 5), Time(12, 0, 0), {1990, 12, 5, 12, 0, 0}},     // month 13
    {Date(10, 15, 31), Time(12, 0, 0), {1990, 12, 31, 12, 0, 0}},   // month 15
    {Date(10, 2, 31), Time(12, 0, 0), {1990, 2, 28, 12, 0, 0}},     // 31 February
    {Date(12, 2, 31), Time(12, 0, 0), {1992, 2, 29, 12, 0, 0}},     // leap year
    {Date(20, 2, 30), Time(12, 0, 0), {2000, 2, 29, 12, 0, 0}},     // 2000 is a leap year
    {Date(120, 2, 29), Time(12, 0, 0), {2100, 2, 28, 12, 0, 0}},    // 2100 is not
    {Date(10, 4, 31), Time(12, 0, 0), {1990, 4, 30, 12, 0, 0}},
    {Date(127, 12, 31), Time(23, 59, 29), {2107, 12, 31, 23, 59, 58}},
    {Date(14, 5, 1), Time(12, 30, 5), {1994, 5, 1, 12, 30, 10}},
    {Date(14, 5, 1), Time(12, 30, 31), {1994, 5, 1, 12, 30, 58}},  // seconds field 31
    {Date(14, 5, 1), Time(31, 63, 30), {1994, 5, 1, 23, 59, 58}},  // hour 31, minute 63
};

TEST(DosTime, StoredStampsGiveTheSameLocalTimeToTheInstallerAndTheTool) {
  for (const StoredCase& c : kStored) {
    SCOPED_TRACE(testing::Message() << std::hex << "date 0x" << c.date << " time 0x" << c.time);
    const base::CivilTime civil = base::FromDosStamp({c.date, c.time});
    EXPECT_EQ((Civil{civil.year, civil.month, civil.day, civil.hour, civil.minute, civil.second}), c.local);
    EXPECT_EQ(LocalCivil(time_t(clock::HostTimeOfDosStamp({c.date, c.time}))), c.local);
    EXPECT_EQ(LocalCivil(FromFileTime(pack::HostTime(c.date, c.time))), c.local);
  }
}

// Host times: seconds to the even second below, clamped to 1980-01-01
// 00:00:00 … 2107-12-31 23:59:58.
struct HostCase {
  Civil local;
  uint16_t date, time;
};
constexpr HostCase kHost[] = {
    {{1980, 1, 1, 0, 0, 0}, Date(0, 1, 1), Time(0, 0, 0)},
    {{1979, 12, 31, 23, 59, 59}, Date(0, 1, 1), Time(0, 0, 0)},
    {{1970, 6, 1, 12, 0, 0}, Date(0, 1, 1), Time(0, 0, 0)},
    {{1994, 5, 1, 12, 30, 11}, Date(14, 5, 1), Time(12, 30, 5)},
    {{2000, 2, 29, 23, 59, 59}, Date(20, 2, 29), Time(23, 59, 29)},
    {{2107, 12, 31, 23, 59, 59}, Date(127, 12, 31), Time(23, 59, 29)},
    {{2108, 1, 1, 0, 0, 0}, Date(127, 12, 31), Time(23, 59, 29)},
};

TEST(DosTime, HostTimesGiveTheSameStampToTheInstallerAndTheTool) {
  for (const HostCase& c : kHost) {
    SCOPED_TRACE(testing::Message() << c.local);
    const time_t seconds = LocalSeconds(c.local);
    EXPECT_EQ(clock::DosStampOfHostTime(seconds), (base::DosStamp{c.date, c.time}));
    uint16_t date = 0, time = 0;
    pack::DosDateTime(ToFileTime(seconds), date, time);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time);
  }
}

// Around the changes of offset the host time of a stamp is the one mktime
// gives a local time of unknown daylight saving: a time the change skips or
// repeats is read as the clock showed it before the change.
TEST(DosTime, StampsAroundChangesOfOffsetGiveWhatMktimeGives) {
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  // Rules written out, so that no zone file is needed: Europe, North America,
  // a southern zone, a half-hour change.
  for (const char* zone : {"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "AEST-10AEDT,M10.1.0,M4.1.0/3",
                           "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    tzset();
    for (int year : {1995, 2024}) {
      for (int month : {3, 4, 10, 11}) {
        for (int day = 1; day <= base::DaysInMonth(year, month); ++day) {
          for (int minute = 0; minute < 24 * 60; minute += 10) {
            const Civil c{year, month, day, minute / 60, minute % 60, 0};
            const base::DosStamp stamp = base::ToDosStamp({year, month, day, c.hour, c.minute, 0});
            ASSERT_EQ(clock::HostTimeOfDosStamp(stamp), int64_t(LocalSeconds(c))) << c;
          }
        }
      }
    }
  }
  if (saved) setenv("TZ", before.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(DosTime, CalendarTimesPackWithoutTheHost) {
  EXPECT_EQ(base::ToDosStamp({1994, 5, 1, 12, 30, 11}), (base::DosStamp{Date(14, 5, 1), Time(12, 30, 5)}));
  EXPECT_EQ(base::ToDosStamp({1994, 5, 1, 12, 30, 60}), (base::DosStamp{Date(14, 5, 1), Time(12, 30, 29)}));
  EXPECT_EQ(base::ToDosStamp({1979, 12, 31, 23, 59, 59}), (base::DosStamp{Date(0, 1, 1), Time(0, 0, 0)}));
  EXPECT_EQ(base::ToDosStamp({2108, 1, 1, 0, 0, 0}), (base::DosStamp{Date(127, 12, 31), Time(23, 59, 29)}));
  EXPECT_EQ(base::DaysInMonth(1900, 2), 28);
  EXPECT_EQ(base::DaysInMonth(2000, 2), 29);
  EXPECT_EQ(base::DaysInMonth(1991, 12), 31);
  EXPECT_EQ(base::SecondsOfCivil({1970, 1, 1, 0, 0, 0}), 0);
  EXPECT_EQ(base::SecondsOfCivil({1980, 1, 1, 0, 0, 0}), 315532800);
  EXPECT_EQ(base::SecondsOfCivil({2000, 2, 29, 12, 30, 10}), 951827410);
  EXPECT_EQ(base::SecondsOfCivil({2107, 12, 31, 23, 59, 58}), 4354819198);
  EXPECT_EQ(base::SecondsOfCivil({1969, 12, 31, 23, 59, 59}), -1);
}

}  // namespace
